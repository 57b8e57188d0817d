/*
 * Turns the -e exclusions into one flag per database entry, at the entry's own index, set by the
 * first exclusion that matches it.
 */
#include "cli/exclusions.h"

#include <string_view>

namespace cli {
namespace {

bool has_magic(const host::Database &db, const host::DatabaseEntry &entry) {
  const host::Namespace &space = db.space();
  for (const char *name : {"FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"}) {
    const int32_t id = space.attribute_id(name);
    // An id of 0 is passed over without a lookup. One attribute present is enough, so an entry
    // with only a mask counts.
    if (id != 0 && space.attribute(*entry.entry, id) != nullptr) return true;
  }
  return false;
}

bool left_out(const host::Database &db, const host::DatabaseEntry &entry, const Exclusions &exclude) {
  if (exclude.soft && has_magic(db, entry)) return true;
  if (exclude.text && entry.content == host::Content::text) return true;
  // file(1)'s own JSON test gives both of these types.
  if (exclude.json && (entry.mime == "application/json" || entry.mime == "application/x-ndjson")) return true;
  if (exclude.csv && entry.mime == "text/csv") return true;
  return false;
}

}  // namespace

std::vector<bool> entries_left_out(const host::Database &db, const Exclusions &exclude) {
  // With only compress, elf or encoding excluded the result is empty too, not a row of false:
  // check for that before indexing it.
  if (!exclude.soft && !exclude.text && !exclude.json && !exclude.csv) return {};
  const auto &entries = db.entries();
  std::vector<bool> out(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) out[i] = left_out(db, entries[i], exclude);
  return out;
}

}  // namespace cli
