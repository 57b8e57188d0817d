#include "engine/host/namespace.h"

#include <algorithm>

#include "fns_mgr.h"

namespace host {

std::vector<AttributeValues::value_type>::const_iterator AttributeValues::lower(int32_t id) const {
  // Values mostly arrive in order of id: the last one is looked at first.
  if (items_.empty() || items_.back().first < id) return items_.end();
  return std::lower_bound(items_.begin(), items_.end(), id,
                          [](const value_type &item, int32_t wanted) { return item.first < wanted; });
}

std::pair<AttributeValues::const_iterator, bool> AttributeValues::emplace(int32_t id, std::string value) {
  const auto at = lower(id);
  if (at != items_.end() && at->first == id) return {at, false};
  return {items_.emplace(at, id, std::move(value)), true};
}

std::string &AttributeValues::operator[](int32_t id) {
  const auto at = emplace(id, std::string()).first;
  return items_[static_cast<std::size_t>(at - items_.begin())].second;
}

std::size_t AttributeValues::erase(int32_t id) {
  const auto at = find(id);
  if (at == items_.end()) return 0;
  items_.erase(at);
  return 1;
}

Namespace::Namespace(std::vector<std::string> attribute_names)
    : attribute_names_(std::move(attribute_names)) {}

int32_t Namespace::attribute_id(std::string_view name) const {
  auto found = std::find(attribute_names_.begin(), attribute_names_.end(), name);
  return found == attribute_names_.end() ? 0 : static_cast<int32_t>(found - attribute_names_.begin() + 1);
}

const char *Namespace::attribute(const Entry &entry, int32_t id) const {
  auto found = entry.values.find(id);
  return found == entry.values.end() ? nullptr : found->second.c_str();
}

Entry &Namespace::add_entry(std::string name) {
  entries_.push_back(std::make_unique<Entry>());
  entries_.back()->name = std::move(name);
  return *entries_.back();
}

// Not const, though only the entry changes: the entry belongs to the namespace.
bool Namespace::set(Entry &entry, std::string_view attribute, std::string value) {  // NOLINT(readability-make-member-function-const)
  const int32_t id = attribute_id(attribute);
  if (id == 0) return false;
  entry.values[id] = std::move(value);
  return true;
}

void Namespace::unset(Entry &entry, std::string_view attribute) {  // NOLINT(readability-make-member-function-const)
  entry.values.erase(attribute_id(attribute));
}

const Entry *Namespace::find(std::string_view entry_name) const {
  for (const auto &entry : entries_)
    if (entry->name == entry_name) return entry.get();
  return nullptr;
}

}  // namespace host

// The host calls, bound by the dynamic loader to the module's undefined
// references.
extern "C" int32_t vor_get_attribute_id(void *ns, const char *name) {
  const auto *space = static_cast<const host::Namespace *>(ns);
  const int32_t id = space->attribute_id(name);
  // Built only when recording: an unrecorded host call allocates nothing, so
  // tests can count the module's own allocations.
  if (space->recording()) space->record({host::HostCall::attribute_id, name, id, nullptr});
  return id;
}

extern "C" const char *vor_get_attribute(void *ns, void *entry, int32_t id) {
  const auto *space = static_cast<const host::Namespace *>(ns);
  const auto *e = static_cast<const host::Entry *>(entry);
  if (space->recording()) space->record({host::HostCall::attribute, {}, id, e});
  return space->attribute(*e, id);
}
