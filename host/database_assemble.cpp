// Entries a program made, assembled into a database without a TOML text in
// between: the shared-mime-info conversion makes a thousand of them on every
// start, which reading them back as TOML would spend most of the start on.
#include <map>

#include "host/database.h"
#include "host/entry_spec.h"

namespace host {

// Goes through the specs once, in order, giving each an entry in the namespace and a record in
// entries_, then checks the gates. Each round appends exactly one record, so a spec's index is
// also its index in entries_, which is what names stores and the parent lookup relies on. The
// first refusal returns at once, and the half-built Database is freed with db.
std::variant<std::unique_ptr<Database>, DatabaseError> Database::assemble(const std::vector<EntrySpec> &specs,
                                                                          std::string source,
                                                                          const std::vector<int> &lines) {
  const std::string file = source;
  std::unique_ptr<Database> db(new Database(files_attributes(), std::move(source)));
  const auto refuse = [&](std::size_t index, std::string reason) {
    return DatabaseError{file, index < lines.size() ? lines[index] : 0, 1, std::move(reason)};
  };
  std::map<std::string, std::size_t, std::less<>> names;
  db->entries_.reserve(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const EntrySpec &spec = specs[i];
    if (spec.name.empty()) return refuse(i, "entry without a 'name'");
    if (!names.emplace(spec.name, i).second) return refuse(i, "duplicate entry name '" + spec.name + "'");
    Entry &entry = db->space_.add_entry(spec.name);
    DatabaseEntry described{};
    described.name = spec.name;
    described.kind = spec.kind.empty() ? spec.name : spec.kind;
    described.mime = spec.mime;
    described.line = i < lines.size() ? lines[i] : 0;
    described.entry = &entry;
    described.gate = spec.gate;
    described.content = spec.content;
    described.effective_content = spec.content;
    described.range = spec.range;
    for (const auto &[key, value] : spec.attributes)
      if (!db->space_.set(entry, key, value))
        return refuse(i, "entry '" + spec.name + "' uses '" + key + "', which is not a files attribute");
    if (!spec.parent.empty()) {
      const auto found = names.find(spec.parent);
      // The entry's own name is already in names, so an entry naming itself as parent is caught by
      // comparing indexes; entries_ has no element i yet. Parents having to come earlier also
      // rules out cycles.
      if (found == names.end() || found->second == i)
        return refuse(i, "'parent' of entry '" + spec.name + "': '" + spec.parent + "' is not an earlier entry");
      described.parent = found->second;
      DatabaseEntry &parent = db->entries_[found->second];
      parent.has_children = true;
      described.depth = parent.depth + 1;
      // An entry open to any content takes its parent's: any under text becomes text. Text under
      // any stays text, and text under text agrees.
      if (described.content == Content::any) described.effective_content = parent.effective_content;
      else if (parent.effective_content != Content::any && parent.effective_content != described.content)
        return refuse(i, "entry '" + spec.name + "' wants other content than its parent '" + parent.name + "'");
    }
    // Checked after the parent step, since the restriction to text may be inherited.
    if (described.kind.find(text_placeholder) != std::string::npos) {
      if (described.effective_content != Content::text)
        return refuse(i, "the kind of entry '" + spec.name + "' holds {text}, but the entry is not for text");
      described.kind_has_text = true;
    }
    db->entries_.push_back(std::move(described));
  }
  // A second pass, since has_children is set on an entry only when a later one names it as parent.
  for (std::size_t i = 0; i < db->entries_.size(); ++i)
    if (db->entries_[i].gate && !db->entries_[i].has_children)
      return refuse(i, "entry '" + db->entries_[i].name + "' is a gate without children: it could never name a file");
  return db;
}

}  // namespace host
