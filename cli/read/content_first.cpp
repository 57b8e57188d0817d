#include "cli/read/content_first.h"

#include <span>
#include <string_view>

#include "engine/describe/text_content.h"

namespace cli {
namespace {

// Named by its base name only: a name test and no magic test.
bool by_name_only(const host::Engine &engine, const host::DatabaseEntry &entry) {
  const host::Namespace &space = engine.database().space();
  const int32_t name_id = space.attribute_id("FNS_FILENAME");
  const int32_t magic_id = space.attribute_id("FNS_MAGIC_OFFSET");
  return entry.entry != nullptr && space.attribute(*entry.entry, name_id) != nullptr &&
         space.attribute(*entry.entry, magic_id) == nullptr;
}

bool c_family(const host::DatabaseEntry &entry) { return entry.mime == "text/x-c" || entry.mime == "text/x-c++"; }

int entry_named(const host::Engine &engine, std::string_view name) {
  const host::DatabaseEntry *found = engine.database().find(name);
  return found == nullptr ? -1 : static_cast<int>(found - engine.database().entries().data());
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

}  // namespace

int content_first(const host::Engine &engine, int index, const Sample &sample, const host::SampleContent &content) {
  if (index < 0) return index;
  const auto &entries = engine.database().entries();
  const host::DatabaseEntry &entry = entries[static_cast<std::size_t>(index)];
  if (entry.effective_content != host::Content::text || !content.text().is_text()) return index;
  const bool root = entry.parent == host::no_parent;
  const bool named = !root && by_name_only(engine, entry);
  if (!root && !named) return index;  // its own content test named it
  const std::span<const unsigned char> bytes(content.bytes(), static_cast<std::size_t>(content.length()));
  // What the bytes say with no name to help.
  int by_content = engine.classify("", content);
  if (by_content >= 0 && entries[static_cast<std::size_t>(by_content)].parent == host::no_parent) by_content = -1;
  if (by_content < 0) {
    const int found = entry_named(engine, host::text_kind_by_content(bytes));
    if (found >= 0 && found != index) by_content = found;
  }
  if (root) return by_content >= 0 ? by_content : index;
  if (by_content >= 0) {
    const host::DatabaseEntry &shown = entries[static_cast<std::size_t>(by_content)];
    if (c_family(shown) && c_family(entry)) return index;  // the name tells C from C++
    return by_content;
  }
  // The name's kind, unless the content rules it out.
  const bool whole = sample.size > 0 && sample.length >= sample.size;
  if (entry.mime == "application/json" && host::check_json(bytes, whole) == host::JsonVerdict::not_json)
    return named_parent_or_root(engine, index);
  if (c_family(entry) && !host::could_be_c(bytes)) return named_parent_or_root(engine, index);
  return index;
}

}  // namespace cli
