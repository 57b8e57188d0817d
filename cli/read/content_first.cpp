#include "cli/read/content_first.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <span>
#include <string_view>

#include "engine/describe/text_content.h"

namespace cli {
namespace {

// Named by its base name only: a name test and no magic test.
bool by_name_only(const host::Engine &engine, const host::DatabaseEntry &entry, const ContentPlaces &places) {
  const host::Namespace &space = engine.database().space();
  return entry.entry != nullptr && space.attribute(*entry.entry, places.name_id) != nullptr &&
         space.attribute(*entry.entry, places.magic_id) == nullptr;
}

bool c_family(const host::DatabaseEntry &entry) { return entry.mime == "text/x-c" || entry.mime == "text/x-c++"; }

// Kinds whose content reads the same and that the name tells apart: C from
// C++, JSON from JSON lines, XML from what is written in it (SVG, ...).
bool same_family(const host::DatabaseEntry &a, const host::DatabaseEntry &b) {
  const auto family = [](std::string_view mime) -> int {
    if (mime == "text/x-c" || mime == "text/x-c++") return 1;
    if (mime.ends_with("json")) return 2;
    if (mime == "text/xml" || mime == "application/xml" || mime.ends_with("+xml")) return 3;
    return 0;
  };
  const int f = family(a.mime);
  return a.mime == b.mime || (f != 0 && f == family(b.mime));
}

int entry_named(const host::Engine &engine, std::string_view name) {
  // An entry that -e turned off (csv, json, text) is not given by the content either.
  const host::DatabaseEntry *found = name.empty() ? nullptr : engine.database().find(name);
  if (found == nullptr) return -1;
  const auto index = static_cast<std::size_t>(found - engine.database().entries().data());
  return engine.left_out(index) ? -1 : static_cast<int>(index);
}

// The nearest entry above index that names a kind itself: for text, in the
// end, the entry that calls it text.
int named_parent_or_root(const host::Engine &engine, int index) {
  const auto &entries = engine.database().entries();
  int found = index;
  for (std::size_t at = entries[static_cast<std::size_t>(index)].parent; at != host::no_parent; at = entries[at].parent)
    if (!entries[at].gate && !entries[at].adds) return static_cast<int>(at);
  return found;
}

// A name-only entry named the file, so the content entries before it were
// tried and did not apply: only those after it are worth a second walk, and
// only when the text starts as they need. An entry's start is what its own
// and its ancestors' string tests say of the bytes from offset 0 on, as far
// as they are known without a break (up to an escape: a test it cannot read
// only makes the start shorter, and an empty start takes any text).
ContentPlaces::Start start_of(const host::Engine &engine, std::size_t at) {
  const host::Database &db = engine.database();
  const host::Namespace &space = db.space();
  const int32_t offset_id = space.attribute_id("FNS_MAGIC_OFFSET");
  const int32_t type_id = space.attribute_id("FNS_MAGIC_TYPE");
  const int32_t match_id = space.attribute_id("FNS_MAGIC_MATCH");
  const auto &entries = db.entries();
  ContentPlaces::Start start{.index = at, .bytes = {}};
  std::string known;       // the bytes the tests fix, by offset
  std::vector<bool> set;  // which of them are fixed
  for (std::size_t up = at; up != host::no_parent; up = entries[up].parent) {
    const host::Entry *e = entries[up].entry;
    if (e == nullptr || entries[up].range != 0) continue;
    const char *offset = space.attribute(*e, offset_id);
    const char *type = space.attribute(*e, type_id);
    const char *match = space.attribute(*e, match_id);
    if (offset == nullptr || type == nullptr || match == nullptr || std::string_view(type) != "string") continue;
    char *end = nullptr;
    const unsigned long place = std::strtoul(offset, &end, 10);
    if (end == offset || *end != '\0' || place > 64) continue;
    std::string_view text(match);
    text = text.substr(0, text.find('\\'));
    if (known.size() < place + text.size()) {
      known.resize(place + text.size());
      set.resize(place + text.size());
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
      known[place + k] = text[k];
      set[place + k] = true;
    }
  }
  std::size_t whole = 0;
  while (whole < set.size() && set[whole]) ++whole;
  start.bytes = known.substr(0, whole);
  return start;
}

void find_content_places(const host::Engine &engine, ContentPlaces &places) {
  const host::Database &db = engine.database();
  const host::Namespace &space = db.space();
  const int32_t name_id = space.attribute_id("FNS_FILENAME");
  const int32_t offset_id = space.attribute_id("FNS_MAGIC_OFFSET");
  const auto &entries = db.entries();
  places.starts.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const host::DatabaseEntry &entry = entries[i];
    if (entry.entry == nullptr || entry.gate || entry.adds || entry.effective_content != host::Content::text) continue;
    if (space.attribute(*entry.entry, name_id) != nullptr || space.attribute(*entry.entry, offset_id) == nullptr) continue;
    places.starts.push_back(start_of(engine, i));
  }
  places.name_id = name_id;
  places.magic_id = offset_id;
  places.database = &db;
}

bool worth_a_second_walk(int index, std::string_view text, const ContentPlaces &places) {
  const auto after = std::upper_bound(places.starts.begin(), places.starts.end(), static_cast<std::size_t>(index),
                                      [](std::size_t i, const ContentPlaces::Start &s) { return i < s.index; });
  // The first byte rules out nearly every start before the bytes are compared.
  return std::any_of(after, places.starts.end(), [&](const ContentPlaces::Start &s) {
    return s.bytes.empty() || (!text.empty() && text.front() == s.bytes.front() && text.starts_with(s.bytes));
  });
}

}  // namespace

int content_first(const host::Engine &engine, int index, const Sample &sample, const host::SampleContent &content,
                  ContentPlaces &places) {
  if (index < 0) return index;
  const auto &entries = engine.database().entries();
  const host::DatabaseEntry &entry = entries[static_cast<std::size_t>(index)];
  if (entry.effective_content != host::Content::text || !content.text().is_text()) return index;
  if (places.database != &engine.database()) find_content_places(engine, places);
  const std::span<const unsigned char> bytes(content.bytes(), static_cast<std::size_t>(content.length()));
  // The lines a language writes are a weaker sign than a magic: they tell
  // text that nothing else names, or that a name calls only text (.txt), or
  // whose name's kind the content rules out.
  const auto by_lines = [&](int otherwise) {
    const int found = entry_named(engine, host::text_kind_by_content(bytes));
    return found >= 0 ? found : otherwise;
  };
  const bool root = entry.parent == host::no_parent;
  const bool named = !root && by_name_only(engine, entry, places);
  int result = index;
  if (root || named) {
    // What the bytes say with no name to help (text that no entry named
    // with its name's help, none names without it).
    const std::string_view text(reinterpret_cast<const char *>(content.bytes()), bytes.size());
    const bool worth_asking = !root && worth_a_second_walk(index, text, places);
    int by_content = worth_asking ? engine.classify("", content) : -1;
    if (by_content >= 0 && entries[static_cast<std::size_t>(by_content)].parent == host::no_parent) by_content = -1;
    if (by_content < 0 && (root || entry.kind == host::text_placeholder)) by_content = by_lines(-1);
    if (by_content >= 0 && (root || !same_family(entry, entries[static_cast<std::size_t>(by_content)])))
      result = by_content;
  }
  // The kind, unless the content rules it out: JSON that does not parse,
  // C by its name alone with nothing of C in it.
  const host::DatabaseEntry &chosen = entries[static_cast<std::size_t>(result)];
  const bool whole = sample.size > 0 && sample.length >= sample.size;
  if (chosen.mime == "application/json" && host::check_json(bytes, whole) == host::JsonVerdict::not_json)
    return by_lines(named_parent_or_root(engine, result));
  if (c_family(chosen) && by_name_only(engine, chosen, places) && !host::could_be_c(bytes))
    return by_lines(named_parent_or_root(engine, result));
  return result;
}

}  // namespace cli
