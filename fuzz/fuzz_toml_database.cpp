// The TOML database reader on arbitrary text: it must give a database or an
// error, never crash, and an error must say where (a line and a column in
// the text) and why. A database it gives must be well formed: unique names,
// each parent an earlier entry one level up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "engine/database/database.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  auto parsed = host::Database::parse(text, "fuzz.toml");
  if (const auto *error = std::get_if<host::DatabaseError>(&parsed)) {
    require(error->line > 0 && error->column > 0, "an error without a place");
    require(!error->reason.empty(), "an error without a reason");
    require(error->message().starts_with("fuzz.toml:"), "an error that does not name the file");
    return 0;
  }
  const auto &db = *std::get<std::unique_ptr<host::Database>>(parsed);
  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < db.entries().size(); ++i) {
    const host::DatabaseEntry &entry = db.entries()[i];
    require(!entry.name.empty() && names.insert(entry.name).second, "an empty or repeated entry name");
    require(entry.name.find('\0') == std::string::npos, "a name holding a zero byte");
    require(db.find(entry.name) == &entry, "find does not give the entry of its name");
    if (entry.parent != host::no_parent) {
      require(entry.parent < i, "a parent that is not an earlier entry");
      require(entry.depth == db.entries()[entry.parent].depth + 1, "a depth that is not the parent's plus one");
    } else {
      require(entry.depth == 0, "a top entry with a depth");
    }
  }
  return 0;
}
