/*
 * Finds a default module path from the running program's own location; an empty string means a
 * lookup failed.
 */
#include "engine/host/module_path.h"

#include <unistd.h>

#include <climits>

namespace host {

std::string program_path() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  // readlink writes no terminating zero, so the length must bound the text.
  return {path, static_cast<std::size_t>(length)};
}

std::string program_directory() {
  const std::string program = program_path();
  if (program.empty()) return {};
  const auto slash = program.rfind('/');
  // A slash at 0 is kept: "/prog" gives "/", since empty means unknown.
  return slash == std::string::npos ? std::string{} : program.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::string> module_candidates(const std::string &program_dir) {
  const std::string dir = program_dir.empty() ? "." : program_dir;
  // Root becomes empty, giving "/fns_mgr.so" rather than "//fns_mgr.so".
  const std::string prefix = dir == "/" ? "" : dir;
  return {prefix + "/fns_mgr.so", prefix + "/../lib/fns_mgr/fns_mgr.so"};
}

std::string find_module(const std::vector<std::string> &candidates) {
  for (const auto &candidate : candidates)
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
  return {};
}

}  // namespace host
