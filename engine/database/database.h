// A files-namespace database read from TOML: the attribute names it declares
// and its entries, in file order, each with a unique name, the kind it names
// (a display text and an optional MIME type), where it sits in the tree of
// refinements, what content it needs, and its attribute values held by a
// host::Namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/describe/description.h"
#include "engine/host/namespace.h"

namespace host {

struct EntryDefinition;
struct IndexParts;

// What content an entry applies to, besides its own tests.
enum class Content : std::uint8_t { any, text, binary };

// Engine code that describes a file an entry names from the file's own
// headers, reading past the sample where they point (an entry's children
// inherit it).
enum class Describer : std::uint8_t { none, elf, c, jpeg, netpbm, xpm, deb, last = deb };

inline constexpr std::size_t no_parent = static_cast<std::size_t>(-1);

// Where an attribute's value is written in the database's text.
struct AttributePlace {
  std::string name;
  int line = 0;
  int column = 0;
};

struct DatabaseEntry {
  std::string name;  // unique within the database
  std::string kind;  // what a file it names is called; the name when not given
  std::string mime;  // empty when the entry gives none
  int line = 0;      // where the entry's table starts
  Entry *entry = nullptr;
  std::size_t parent = no_parent;  // the entry it refines, always an earlier one
  int depth = 0;                   // 0 for an entry that refines none
  bool gate = false;               // names nothing itself: only chooses which children to try
  bool has_children = false;
  Content content = Content::any;            // as written for this entry
  Content effective_content = Content::any;  // its own, or else its parent's
  int32_t range = 0;  // the magic test is tried at every start from its offset to offset + range
  bool kind_has_text = false;  // kind holds "{text}", the sample's text description
  // An addition: it names nothing, and when it applies to a file that its
  // parent (or an entry below its parent) names, its text (kind, written
  // 'adds' in the database) is added to the description.
  bool adds = false;
  bool has_additions = false;  // additions hang below this entry
  // The kind as written, parsed: literal text, {text}, and values read from
  // the file. Never null.
  std::shared_ptr<const Description> description;
  Describer describer = Describer::none;            // as written for this entry
  Describer effective_describer = Describer::none;  // its own, or else its parent's
  // Where each attribute's value is written (a TOML file's only; entries a
  // program assembled have none).
  std::vector<AttributePlace> places;
  // The place of the attribute's value, or the entry's line and column 1.
  AttributePlace place_of(std::string_view attribute) const;
};

// The placeholder a kind may hold for the sample's text description.
inline constexpr std::string_view text_placeholder = "{text}";

// Why a database was refused, and where: "file:line:column: reason".
struct DatabaseError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string reason;
  std::string message() const;
};

class Database {
 public:
  // Parses TOML text; source names the file in error reports.
  static std::variant<std::unique_ptr<Database>, DatabaseError> parse(std::string_view text,
                                                                      std::string source);
  // Reads and parses a file; an unreadable file is an error at line 0.
  static std::variant<std::unique_ptr<Database>, DatabaseError> load(const std::string &path);
  // Entries that a program made, with the five files attributes, checked as
  // parse checks those of a file; lines, when not empty, gives each entry's
  // line in the TOML text that write_toml makes of them.
  static std::variant<std::unique_ptr<Database>, DatabaseError> assemble(const std::vector<EntryDefinition> &definitions,
                                                                         std::string source,
                                                                         const std::vector<int> &lines);

  const std::string &source() const { return source_; }
  Namespace &space() { return space_; }
  const Namespace &space() const { return space_; }
  const std::vector<DatabaseEntry> &entries() const { return entries_; }
  // The word tables the descriptions use, by name.
  const WordTables &word_tables() const { return tables_; }
  // Null when no entry has that name.
  const DatabaseEntry *find(std::string_view name) const;
  // The engine's index, when it was read with a compiled database; null
  // otherwise (the engine then works it out).
  const std::shared_ptr<const IndexParts> &index_parts() const { return index_parts_; }

 private:
  friend struct CompiledCodec;  // writes and reads the compiled form
  explicit Database(std::vector<std::string> attributes, std::string source)
      : space_(std::move(attributes)), source_(std::move(source)) {}

  Namespace space_;
  std::string source_;
  std::vector<DatabaseEntry> entries_;
  WordTables tables_;
  std::shared_ptr<const IndexParts> index_parts_;
};

}  // namespace host
