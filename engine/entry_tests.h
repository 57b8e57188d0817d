// An entry's name and magic tests as build reads them from its attributes,
// with the module's own readers: for the engine's index, which must promise
// exactly what the module's test will find, and for tools that compare
// entries with one another (--lint).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/host/namespace.h"

namespace host {

struct EntryTests {
  std::optional<std::string> pattern;  // FNS_FILENAME; none: every name passes
  // The magic test: none when the offset, the type or the match text is
  // missing (every sample then passes, as build leaves the test out).
  enum class Magic : std::uint8_t { none, byte, shorts, longs, string } magic = Magic::none;
  std::int32_t offset = 0;
  std::uint32_t mask = 0;   // numeric tests only; 0: none
  std::int32_t op = 0;      // numeric tests only: the module's operator code
  std::uint32_t value = 0;  // numeric tests only
  std::string text;         // string tests: the bytes compared, up to the first zero
  bool refused = false;     // a type build refuses: the entry never applies
};

EntryTests read_entry_tests(const Namespace &space, const Entry &entry);

// The magic test alone, from the attribute texts (null for an absent one).
EntryTests read_magic_test(const char *offset, const char *type, const char *mask, const char *match);

}  // namespace host
