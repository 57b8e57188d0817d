// Helpers for tests that reach fns_mgr.so as the engine does: one loaded
// module per process, entries of an in-memory files namespace, and thin
// wrappers that call the operations through the table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/entry/match_record.h"
#include "engine/host/module.h"
#include "engine/host/namespace.h"

namespace fns_test {

// The module, loaded once for the whole process.
host::Module &module();

struct free_deleter {
  void operator()(void *p) const { std::free(p); }
};
using owned_block = std::unique_ptr<void, free_deleter>;
using owned_text = std::unique_ptr<char, free_deleter>;

// The recognition attributes of one entry; nullopt: the entry lacks it.
struct attributes {
  std::optional<std::string> filename;
  std::optional<std::string> offset;
  std::optional<std::string> type;
  std::optional<std::string> mask;
  std::optional<std::string> match;
};

// What build handed back. Slots not stored keep the sentinels below.
struct built {
  int32_t result = -99;
  owned_block block;
  int32_t length = -99;
  bool block_stored = false;
  const fns::match_record &record() const { return *static_cast<const fns::match_record *>(block.get()); }
  const char *bytes() const { return static_cast<const char *>(block.get()); }
};

// An entry in a namespace of its own. Not movable: the namespace and the
// entry are the handles given to the module.
class files_entry {
 public:
  explicit files_entry(const attributes &values = {},
                       std::vector<std::string> names = host::files_attributes());
  files_entry(const files_entry &) = delete;
  files_entry &operator=(const files_entry &) = delete;

  host::Namespace &space() { return ns_; }
  host::Entry &entry() { return *entry_; }
  void set(const std::string &name, const std::string &value) { ASSERT_TRUE(ns_.set(*entry_, name, value)); }
  void unset(const std::string &name) { ns_.unset(*entry_, name); }

  built build();
  // The cookie text; result receives the operation's result.
  std::string cookie(int32_t *result = nullptr);
  int32_t agrees(const char *cookie);

 private:
  host::Namespace ns_;
  host::Entry *entry_;
};

// What match did with the result slot.
struct match_outcome {
  int32_t result;
  bool stored;     // the result value is in the slot
  bool untouched;  // the slot still holds its sentinel
};

// Calls match with argc and a three-element vector of name, sample and
// length; argc above 3 gets a longer vector whose extra slots hold junk.
match_outcome run_match(const void *block, int32_t argc, const char *name, const void *sample = nullptr,
                        int32_t length = 0);

// The verdict of a count-3 match: true when the entry applies. Fails the
// test when result and slot disagree (0 without the value stored, or a
// touched slot on any other result).
bool applies(const void *block, const char *name, const void *sample, int32_t length);
bool applies(const void *block, const char *name);

// Runs fn with file descriptor 2 redirected to a file, and returns what was
// written there.
std::string capture_stderr(const std::function<void()> &fn);

// Shown in failure messages.
std::string printable(const std::string &text);

}  // namespace fns_test
