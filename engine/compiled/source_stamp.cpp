/*
 * Each add call appends a tag, the path and what one stat call found to a growing byte string, so
 * two stamps match only when the same calls in the same order found the same things.
 */
#include "engine/compiled/source_stamp.h"

#include <sys/stat.h>

#include <cstdint>

namespace host {
namespace {

void put(std::string &out, std::uint64_t v) {
  // Low byte first on every machine: 0x0102 becomes 02, 01 and six zeros.
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xffU);
}

void put(std::string &out, const std::string &s) {
  // The length goes first so that neighbouring strings cannot run together: "ab", "c" and "a",
  // "bc" give different bytes.
  put(out, s.size());
  out += s;
}

}  // namespace

void SourceStamp::add_status(const std::string &path, bool folder) {
  put(bytes_, path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    bytes_ += '\0';  // missing (or unreadable): it may appear later
    return;
  }
  bytes_ += '\1';
  if (!(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) stands_for_content_ = false;
  put(bytes_, static_cast<std::uint64_t>(st.st_dev));
  put(bytes_, static_cast<std::uint64_t>(st.st_ino));
  put(bytes_, static_cast<std::uint64_t>(st.st_mode));
  put(bytes_, static_cast<std::uint64_t>(st.st_size));
  put(bytes_, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  put(bytes_, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
  put(bytes_, static_cast<std::uint64_t>(st.st_ctim.tv_sec));
  put(bytes_, static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
}

void SourceStamp::add_file(const std::string &path) {
  bytes_ += 'f';
  add_status(path, false);
}

void SourceStamp::add_folder(const std::string &path, const std::vector<std::string> &names) {
  bytes_ += 'd';
  add_status(path, true);
  put(bytes_, names.size());
  for (const auto &name : names) put(bytes_, name);
}

}  // namespace host
