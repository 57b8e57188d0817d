/*
 * Drives the loaded module through its operation table and turns what it writes through output
 * pointers into values a test can check. A files_entry supplies the namespace and entry handed to
 * the module; the block that build returns can then go to run_match, whose outcome applies reduces
 * to a bool. Output slots start with a sentinel address, so a slot left alone can be told from one
 * written, even with null.
 */
#include "tests/module/loaded/module_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace fns_test {

host::Module &module() {
  static host::Module loaded{FNS_MODULE_PATH};
  return loaded;
}

files_entry::files_entry(const attributes &values, std::vector<std::string> names)
    : ns_(std::move(names)), entry_(&ns_.add_entry("entry")) {
  const std::pair<const char *, const std::optional<std::string> *> fields[] = {
      {"FNS_FILENAME", &values.filename}, {"FNS_MAGIC_OFFSET", &values.offset},
      {"FNS_MAGIC_TYPE", &values.type},   {"FNS_MAGIC_MASK", &values.mask},
      {"FNS_MAGIC_MATCH", &values.match},
  };
  for (const auto &[name, value] : fields) {
    // An absent attribute is never set, while one holding an empty string is, so tests can tell
    // the two cases apart.
    if (value->has_value()) {
      EXPECT_TRUE(ns_.set(*entry_, name, **value)) << name << " is not in the namespace";
    }
  }
}

built files_entry::build() {
  built out;
  void *sentinel = reinterpret_cast<void *>(uintptr_t{0x5e5e});
  void *block = sentinel;
  out.result = module().build()(&ns_, entry_, &block, &out.length);
  // Ownership is taken only of a pointer the module stored; otherwise the deleter would call free
  // on the sentinel.
  if (block != sentinel) {
    out.block.reset(block);
    out.block_stored = true;
  }
  return out;
}

std::string files_entry::cookie(int32_t *result) {
  char *text = reinterpret_cast<char *>(uintptr_t{0x5e5e});
  const int32_t r = module().get_entry_cookie()(&ns_, entry_, &text);
  if (result != nullptr) *result = r;
  // Leaves before owned_text takes the pointer, which may still be the sentinel.
  if (r != 1) {
    ADD_FAILURE() << "get_entry_cookie returned " << r;
    return {};
  }
  owned_text owned{text};
  // The returned string copies the text before owned frees it.
  return text;
}

int32_t files_entry::agrees(const char *cookie) { return module().match_entry_cookie()(&ns_, cookie, entry_); }

match_outcome run_match(const void *block, int32_t argc, const char *name, const void *sample, int32_t length) {
  static int result_value;
  void *sentinel = reinterpret_cast<void *>(uintptr_t{0x5e5e});
  void *slot = sentinel;
  // Slots past the third are junk that must not be read.
  void *argv[6] = {const_cast<char *>(name), const_cast<void *>(sample),
                   reinterpret_cast<void *>(static_cast<intptr_t>(length)),
                   reinterpret_cast<void *>(uintptr_t{1}), reinterpret_cast<void *>(uintptr_t{1}),
                   reinterpret_cast<void *>(uintptr_t{1})};
  // The ignored third argument is junk too.
  const int32_t r = module().match()(argc, argv, reinterpret_cast<void *>(uintptr_t{1}), const_cast<void *>(block),
                                     &result_value, &slot);
  // Only addresses are compared, so the slot is never dereferenced.
  return {r, slot == &result_value, slot == sentinel};
}

namespace {

bool verdict(const match_outcome &outcome) {
  if (outcome.result == 0) {
    EXPECT_TRUE(outcome.stored) << "0 returned but the result value was not stored";
    return true;
  }
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(outcome.untouched) << "result slot written for a file the entry does not apply to";
  return false;
}

}  // namespace

bool applies(const void *block, const char *name, const void *sample, int32_t length) {
  return verdict(run_match(block, 3, name, sample, length));
}

bool applies(const void *block, const char *name) { return verdict(run_match(block, 1, name)); }

std::string capture_stderr(const std::function<void()> &fn) {
  // Text buffered earlier must reach the old destination, not the capture; the flush after fn
  // likewise comes before descriptor 2 is restored.
  std::fflush(stderr);
  std::FILE *file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  const int saved = dup(2);
  dup2(fileno(file), 2);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(file);
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

std::string printable(const std::string &text) {
  std::string out;
  // Unsigned, so byte 0xff prints as \xff without sign extension. A backslash becomes \x5c, which
  // keeps escapes unambiguous.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  return out;
}

}  // namespace fns_test
