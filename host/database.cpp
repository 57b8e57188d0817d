/*
 * Turns TOML text into a Database, or into a DatabaseError that says where the text is wrong. load
 * reads the file and hands its text to parse, which checks the top-level keys, reads the attribute
 * list, creates the Database with it, then adds the [[entry]] tables one by one. The attribute
 * list has to come first because setting a value fails for an attribute that was not declared.
 * Inside parse, problems travel as a thrown Refusal and leave as a returned DatabaseError, so the
 * first one found ends the work.
 */
#include "host/database.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <toml++/toml.h>

namespace host {
namespace {

// The keys of an entry that are not attributes.
constexpr std::string_view name_key = "name";
constexpr std::string_view mime_key = "mime";

// Thrown without a file name; the handler at the end of parse adds it.
struct Refusal {
  toml::source_position where;
  std::string reason;
};

toml::source_position start_of(const toml::source_region &region) { return region.begin; }

std::vector<std::string> read_attributes(const toml::table &root) {
  const toml::node *node = root.get("attributes");
  // An absent key has no position of its own, so the start of the text, 1:1, is reported.
  if (node == nullptr)
    throw Refusal{{1, 1}, "missing 'attributes', the list of attribute names the database uses"};
  const toml::array *list = node->as_array();
  if (list == nullptr) throw Refusal{start_of(node->source()), "'attributes' must be an array of strings"};
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  for (const toml::node &item : *list) {
    const auto *text = item.as_string();
    if (text == nullptr) throw Refusal{start_of(item.source()), "'attributes' must hold only strings"};
    const std::string &name = text->get();
    if (name.empty()) throw Refusal{start_of(item.source()), "an attribute name cannot be empty"};
    // parse handles these two keys itself, so an attribute of the same name could never receive a
    // value from an entry.
    if (name == name_key || name == mime_key)
      throw Refusal{start_of(item.source()), "'" + name + "' is an entry key, not an attribute"};
    if (!seen.insert(name).second)
      throw Refusal{start_of(item.source()), "attribute '" + name + "' is declared twice"};
    names.push_back(name);
  }
  return names;
}

}  // namespace

std::string DatabaseError::message() const {
  std::ostringstream out;
  out << file << ':' << line << ':' << column << ": " << reason;
  return out.str();
}

std::variant<std::unique_ptr<Database>, DatabaseError> Database::parse(std::string_view text,
                                                                       std::string source) {
  // A copy, because source is moved into the Database below while later refusals still have to
  // name the file.
  const std::string file = source;
  try {
    toml::table root;
    try {
      root = toml::parse(text, source);
    } catch (const toml::parse_error &error) {
      // Thrown from the inner handler so that syntax errors leave through the same outer handler
      // as the refusals below.
      throw Refusal{error.source().begin, std::string(error.description())};
    }
    for (auto &&[key, node] : root)
      if (key.str() != "attributes" && key.str() != "entry")
        throw Refusal{start_of(key.source()),
                      "unknown top-level key '" + std::string(key.str()) + "' (expected 'attributes' and [[entry]])"};

    std::unique_ptr<Database> db(new Database(read_attributes(root), std::move(source)));
    const toml::node *entries = root.get("entry");
    // Attributes without entries make a valid, empty database.
    if (entries == nullptr) return db;
    const toml::array *list = entries->as_array();
    if (list == nullptr || !list->is_array_of_tables())
      throw Refusal{start_of(entries->source()), "'entry' must be an array of tables, written [[entry]]"};

    std::set<std::string, std::less<>> names;
    for (const toml::node &item : *list) {
      const toml::table &table = *item.as_table();
      const toml::source_position at = start_of(table.source());
      const toml::node *name = table.get(name_key);
      if (name == nullptr) throw Refusal{at, "entry without a 'name'"};
      if (!name->is_string()) throw Refusal{start_of(name->source()), "'name' must be a string"};
      const std::string &entry_name = name->as_string()->get();
      if (entry_name.empty()) throw Refusal{start_of(name->source()), "'name' cannot be empty"};
      if (!names.insert(entry_name).second)
        throw Refusal{start_of(name->source()), "duplicate entry name '" + entry_name + "'"};

      Entry &entry = db->space_.add_entry(entry_name);
      DatabaseEntry described{entry_name, {}, static_cast<int>(at.line), &entry};
      // toml++ iterates a table in key order, not file order, so of two bad keys the one that
      // sorts first is reported.
      for (auto &&[key, value] : table) {
        const std::string_view k = key.str();
        if (k == name_key) continue;
        // Numbers are refused too: FNS_MAGIC_OFFSET = 0 stops here, while FNS_MAGIC_OFFSET = "0"
        // goes on to set.
        const auto *string = value.as_string();
        if (string == nullptr)
          throw Refusal{start_of(value.source()), "'" + std::string(k) + "' of entry '" + entry_name +
                                                      "' must be a string ('...' keeps backslashes as written)"};
        if (k == mime_key) {
          described.mime = string->get();
        } else if (!db->space_.set(entry, k, string->get())) {
          throw Refusal{start_of(key.source()), "entry '" + entry_name + "' uses '" + std::string(k) +
                                                    "', which 'attributes' does not declare"};
        }
      }
      db->entries_.push_back(std::move(described));
    }
    return db;
  } catch (const Refusal &refusal) {
    return DatabaseError{file, static_cast<int>(refusal.where.line),
                         static_cast<int>(refusal.where.column), refusal.reason};
  }
}

std::variant<std::unique_ptr<Database>, DatabaseError> Database::load(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return DatabaseError{path, 0, 0, std::string("cannot read the database: ") + std::strerror(errno)};
  std::ostringstream text;
  // An empty file leaves text empty; parse then refuses it at 1:1 for its missing 'attributes'.
  text << in.rdbuf();
  if (in.bad()) return DatabaseError{path, 0, 0, "cannot read the database"};
  return parse(text.str(), path);
}

const DatabaseEntry *Database::find(std::string_view name) const {
  // Names are unique, so the first hit is the only one. The pointer reaches into entries_ and is
  // good only while the Database lives.
  for (const auto &entry : entries_)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace host
