// The stand-in for the host engine's files namespace: attribute names with
// their ids, and entries with their attribute values. It supplies the two
// host calls the module makes (vor_get_attribute_id, vor_get_attribute), with
// the namespace object itself as the namespace handle and an Entry as the
// entry handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// An entry's attribute values by id, in order of id, in one array: an entry
// has a handful, and a map's nodes, an allocation apiece, were a large part
// of reading a compiled database at start-up.
class AttributeValues {
 public:
  using value_type = std::pair<int32_t, std::string>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void reserve(std::size_t count) { items_.reserve(count); }

  // A walk, not a search: there are a handful, in order of id.
  const_iterator find(int32_t id) const {
    for (auto at = items_.begin(); at != items_.end() && at->first <= id; ++at)
      if (at->first == id) return at;
    return items_.end();
  }
  // Adds the value unless the id has one: the place, and whether it was added.
  std::pair<const_iterator, bool> emplace(int32_t id, std::string value);
  std::string &operator[](int32_t id);
  std::size_t erase(int32_t id);
  bool operator==(const AttributeValues &) const = default;

 private:
  std::vector<value_type>::const_iterator lower(int32_t id) const;
  std::vector<value_type> items_;
};

struct Entry {
  std::string name;
  AttributeValues values;  // by attribute id
};

// One call the module made into the host, as recorded for tests.
struct HostCall {
  enum Kind { attribute_id, attribute } kind;
  std::string name;  // attribute_id: the name asked for
  int32_t id = 0;    // attribute: the id asked for (attribute_id: the answer)
  const Entry *entry = nullptr;
  bool operator==(const HostCall &) const = default;
};

class Namespace {
 public:
  // Attribute ids are 1, 2, ... in the order of the names given.
  explicit Namespace(std::vector<std::string> attribute_names = {});

  // 0 for a name the namespace does not know.
  int32_t attribute_id(std::string_view name) const;
  // Null when the entry lacks the attribute, always for id 0.
  const char *attribute(const Entry &entry, int32_t id) const;

  const std::vector<std::string> &attribute_names() const { return attribute_names_; }

  // Entries keep their addresses: they are the handles handed to the module.
  Entry &add_entry(std::string name);
  // Sets an attribute by name; false when the namespace does not declare it.
  bool set(Entry &entry, std::string_view attribute, std::string value);
  void unset(Entry &entry, std::string_view attribute);
  const std::vector<std::unique_ptr<Entry>> &entries() const { return entries_; }
  const Entry *find(std::string_view entry_name) const;

  // Records every host call when a log is attached (tests check the order).
  void record_calls(std::vector<HostCall> *log) { log_ = log; }
  bool recording() const { return log_ != nullptr; }
  void record(HostCall call) const {
    if (log_ != nullptr) log_->push_back(std::move(call));
  }

 private:
  std::vector<std::string> attribute_names_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<HostCall> *log_ = nullptr;
};

// The names of the files namespace's recognition attributes.
inline const std::vector<std::string> &files_attributes() {
  static const std::vector<std::string> names = {"FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE",
                                                 "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"};
  return names;
}

}  // namespace host
