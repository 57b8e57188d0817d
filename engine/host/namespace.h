// The stand-in for the host engine's files namespace: attribute names with
// their ids, and entries with their attribute values. It supplies the two
// host calls the module makes (vor_get_attribute_id, vor_get_attribute), with
// the namespace object itself as the namespace handle and an Entry as the
// entry handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Entry {
  std::string name;
  std::map<int32_t, std::string> values;  // by attribute id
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
