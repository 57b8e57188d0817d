// Entries a program made, assembled into a database without a TOML text in
// between: the shared-mime-info conversion makes a thousand of them on every
// start, which reading them back as TOML would spend most of the start on.
#include <map>
#include <memory>

#include "engine/database/database.h"
#include "engine/database/entry_definition.h"

namespace host {

// Each definition ends up in entries_ at its own index, so the indexes kept in names and in parent
// serve both lists. The first broken rule returns an error, and the half-built database goes with
// its unique_ptr.
std::variant<std::unique_ptr<Database>, DatabaseError> Database::assemble(const std::vector<EntryDefinition> &definitions,
                                                                          std::string source,
                                                                          const std::vector<int> &lines) {
  // Copied before source is moved into the database, as refuse still needs the name afterwards.
  const std::string file = source;
  std::unique_ptr<Database> db(new Database(files_attributes(), std::move(source)));
  const auto refuse = [&](std::size_t index, std::string reason) {
    return DatabaseError{file, index < lines.size() ? lines[index] : 0, 1, std::move(reason)};
  };
  std::map<std::string, std::size_t, std::less<>> names;
  db->entries_.reserve(definitions.size());
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const EntryDefinition &definition = definitions[i];
    if (definition.name.empty()) return refuse(i, "entry without a 'name'");
    if (!names.emplace(definition.name, i).second) return refuse(i, "duplicate entry name '" + definition.name + "'");
    Entry &entry = db->space_.add_entry(definition.name);
    DatabaseEntry described{};
    described.name = definition.name;
    described.kind = definition.kind.empty() ? definition.name : definition.kind;
    described.mime = definition.mime;
    described.line = i < lines.size() ? lines[i] : 0;
    described.entry = &entry;
    described.gate = definition.gate;
    described.content = definition.content;
    // The entry's own wish for now; below, an entry that takes any content gets its parent's
    // instead.
    described.effective_content = definition.content;
    described.range = definition.range;
    for (const auto &[key, value] : definition.attributes)
      if (!db->space_.set(entry, key, value))
        return refuse(i, "entry '" + definition.name + "' uses '" + key + "', which is not a files attribute");
    if (!definition.parent.empty()) {
      const auto found = names.find(definition.parent);
      // The entry's own name is already in names, so an entry naming itself as parent is found
      // here and has to be told by its index.
      if (found == names.end() || found->second == i)
        return refuse(i, "'parent' of entry '" + definition.name + "': '" + definition.parent + "' is not an earlier entry");
      described.parent = found->second;
      DatabaseEntry &parent = db->entries_[found->second];
      parent.has_children = true;
      described.depth = parent.depth + 1;
      // A wish passes down through entries that state none: under a text parent, a child with
      // Content::any becomes text, and a binary entry below that child is refused. A parent open
      // to any content accepts every child.
      if (described.content == Content::any) described.effective_content = parent.effective_content;
      else if (parent.effective_content != Content::any && parent.effective_content != described.content)
        return refuse(i, "entry '" + definition.name + "' wants other content than its parent '" + parent.name + "'");
    }
    // A name used for want of a kind is shown as it stands, braces included; only a kind that was
    // given is parsed for values.
    if (definition.kind.empty()) {
      described.description = std::make_shared<const Description>(Description::literal(definition.name));
    } else {
      auto parsed = parse_description(described.kind, db->tables_);
      if (auto *bad = std::get_if<DescriptionError>(&parsed))
        return refuse(i, "the kind of entry '" + definition.name + "': " + bad->reason);
      described.description = std::make_shared<const Description>(std::move(std::get<Description>(parsed)));
    }
    if (described.description->has_text()) {
      if (described.effective_content != Content::text)
        return refuse(i, "the kind of entry '" + definition.name + "' holds {text}, but the entry is not for text");
      described.kind_has_text = true;
    }
    db->entries_.push_back(std::move(described));
  }
  // Children come after their parent, so has_children is settled only once every entry is in;
  // hence a second pass.
  for (std::size_t i = 0; i < db->entries_.size(); ++i)
    if (db->entries_[i].gate && !db->entries_[i].has_children)
      return refuse(i, "entry '" + db->entries_[i].name + "' is a gate without children: it could never name a file");
  return db;
}

}  // namespace host
