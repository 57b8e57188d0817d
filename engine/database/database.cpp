/*
 * Turns TOML text into a Database, or into a DatabaseError that says where the text is at fault.
 * parse scans the raw text for overlong keys, gives it to toml++, then reads the attribute names,
 * the word tables and the entries, in that order, because an entry's keys are checked against the
 * names and its description against the tables. The entries are read in one pass: each is checked
 * and completed from its parent, which must already be in entries_, and only then appended.
 * Helpers report a fault by throwing Refusal, which parse catches; load only adds reading the
 * file.
 */
#include "engine/database/database.h"


#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "engine/database/file_text.h"

namespace host {
namespace {

// The keys of an entry that are not attributes. name and mime can never be
// attributes; the others are the engine's unless the database declares an
// attribute of that name.
constexpr std::string_view name_key = "name";
constexpr std::string_view mime_key = "mime";
constexpr std::string_view kind_key = "kind";
constexpr std::string_view parent_key = "parent";
constexpr std::string_view gate_key = "gate";
constexpr std::string_view content_key = "content";
constexpr std::string_view range_key = "range";
constexpr std::string_view adds_key = "adds";
constexpr std::string_view describer_key = "describer";

// Every start of a ranged test is one call of match: the range is bounded so
// that one entry cannot cost more than about a millisecond a file.
constexpr int64_t max_range = 65536;

std::string content_text(Content content) {
  switch (content) {
    case Content::text:
      return "text";
    case Content::binary:
      return "binary";
    case Content::any:
      break;
  }
  return "any";
}

// Thrown wherever a rule is broken and caught at the end of parse, which adds the file's name.
// refuse_deep_keys returns one instead, and parse throws it on.
struct Refusal {
  toml::source_position where;
  std::string reason;
};

toml::source_position start_of(const toml::source_region &region) { return region.begin; }

// TOML lets a basic string hold U+0000 ("\u0000"), but every text reaches
// the module as a C string, which would silently end there.
void refuse_zero_byte(const toml::node &node, const std::string &text, const std::string &what) {
  if (text.find('\0') != std::string::npos)
    throw Refusal{start_of(node.source()), what + " holds a zero byte (\\u0000), which ends a C string"};
}

// The names come back in the order written. An empty list is accepted, but a missing one is
// refused at 1:1, as there is no node to point at.
std::vector<std::string> read_attributes(const toml::table &root) {
  const toml::node *node = root.get("attributes");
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
    refuse_zero_byte(item, name, "an attribute name");
    // parse handles these two keys before it tries an attribute, so an attribute with either name
    // could never be given a value.
    if (name == name_key || name == mime_key)
      throw Refusal{start_of(item.source()), "'" + name + "' is an entry key, not an attribute"};
    if (!seen.insert(name).second)
      throw Refusal{start_of(item.source()), "attribute '" + name + "' is declared twice"};
    names.push_back(name);
  }
  return names;
}

// The place of byte `byte` of a string value whose text starts at `at` (its
// opening quote), so that a fault inside a description is shown where it
// is. Columns count characters, as the TOML reader's do; a multi-line
// string gives the place of its start.
toml::source_position place_in_string(std::string_view text, toml::source_position at, std::size_t byte) {
  std::size_t start = 0;
  for (toml::source_index line = 1; line < at.line; ++line) {
    start = text.find('\n', start);
    if (start == std::string_view::npos) return at;
    ++start;
  }
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; };
  std::size_t raw = start;
  // A column is counted at the first byte of a UTF-8 character, so this loop can stop between the
  // bytes of one; the loop after it skips the bytes left over.
  for (toml::source_index column = 1; column < at.column && raw < text.size(); ++raw)
    if (!continuation(text[raw])) ++column;
  while (raw < text.size() && continuation(text[raw])) ++raw;
  if (raw >= text.size()) return at;
  const char quote = text[raw];
  // The walk below stops at a newline, so it suits only strings that open and close on one line.
  // Anything else keeps the place it came with.
  if ((quote != '\'' && quote != '"') || text.substr(raw, 3) == std::string(3, quote)) return at;
  toml::source_position place = at;
  ++place.column;
  // The byte asked for is an offset into the decoded value, while the walk goes over the text as
  // written, escapes included. Both lengths are therefore tracked for each character.
  std::size_t decoded = 0;
  for (std::size_t i = raw + 1; i < text.size() && decoded < byte && text[i] != '\n';) {
    std::size_t raw_length = 1, decoded_length = 1;
    if (quote == '"' && text[i] == '\\' && i + 1 < text.size()) {
      const char e = text[i + 1];
      // An escape with u is six bytes as written (backslash, u, four digits) and one with U is
      // ten; the short ones, such as \n, are two and decode to one.
      raw_length = e == 'u' ? 6 : e == 'U' ? 10 : 2;
      if (e == 'u' || e == 'U') {
        const unsigned long code = std::strtoul(std::string(text.substr(i + 2, raw_length - 2)).c_str(), nullptr, 16);
        decoded_length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
      }
    } else if (!continuation(text[i])) {
      while (i + raw_length < text.size() && continuation(text[i + raw_length])) ++raw_length;
      decoded_length = raw_length;
    }
    i += raw_length;
    decoded += decoded_length;
    ++place.column;
  }
  return place;
}

// [words.NAME] tables: whole numbers (decimal, or hexadecimal after 0x) to
// words, and 'default' for the numbers a table does not hold.
WordTables read_word_tables(const toml::table &root) {
  WordTables tables;
  const toml::node *node = root.get("words");
  if (node == nullptr) return tables;
  const toml::table *all = node->as_table();
  if (all == nullptr) throw Refusal{start_of(node->source()), "'words' must hold tables, written [words.NAME]"};
  for (auto &&[name, value] : *all) {
    const std::string table_name(name.str());
    for (const char c : table_name)
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_')
        throw Refusal{start_of(name.source()), "a word table's name holds only letters, digits, '-' and '_'"};
    const toml::table *words = value.as_table();
    if (words == nullptr)
      throw Refusal{start_of(value.source()), "word table '" + table_name + "' must be a table of numbers to words"};
    auto table = std::make_shared<WordTable>();
    table->name = table_name;
    for (auto &&[key, text] : *words) {
      const auto *string = text.as_string();
      if (string == nullptr)
        throw Refusal{start_of(text.source()), "the words of table '" + table_name + "' must be strings"};
      refuse_zero_byte(text, string->get(), "a word");
      const std::string k(key.str());
      if (k == "default") {
        // Kept apart from the word itself, so that an empty default can be told from none.
        table->has_default = true;
        table->fallback = string->get();
        continue;
      }
      // A bare "0x" is not taken as hexadecimal; it then fails as a decimal number because of its
      // x, and is refused.
      const bool hex = k.size() > 2 && (k.compare(0, 2, "0x") == 0 || k.compare(0, 2, "0X") == 0);
      const std::size_t digits = hex ? 2 : 0;
      // These lengths keep strtoull from overflowing: 16 hexadecimal digits fill 64 bits exactly,
      // and the largest number of 19 decimal digits is below 2^64. A decimal of 20 digits is
      // refused even when it would fit, and has to be written in hexadecimal. An empty key has no
      // digits and fails here too.
      bool number = k.size() > digits && k.size() - digits <= (hex ? 16 : 19);
      for (std::size_t i = digits; i < k.size(); ++i)
        number = number && (hex ? std::isxdigit(static_cast<unsigned char>(k[i])) : std::isdigit(static_cast<unsigned char>(k[i]))) != 0;
      if (!number) {
        std::string reason = "'";
        reason.append(k).append("' in table '").append(table_name);
        reason += "' is no number (decimal, or hexadecimal after 0x) nor 'default'";
        throw Refusal{start_of(key.source()), std::move(reason)};
      }
      const std::uint64_t v = std::strtoull(k.c_str() + digits, nullptr, hex ? 16 : 10);
      // Keys that differ for TOML can be the same number: 16 and 0x10, or 7 and 007. They are
      // compared by value, so the second is refused, not dropped.
      if (!table->words.emplace(v, string->get()).second)
        throw Refusal{start_of(key.source()), "table '" + table_name + "' gives " + std::to_string(v) + " words twice"};
    }
    tables.emplace(table_name, std::move(table));
  }
  return tables;
}

// toml++ makes a table of each part of a dotted key (a.b.c = 1) and frees
// them one within another, by recursion: a key of a million parts would
// overflow the stack. Its own bound on nested values (256) covers arrays and
// inline tables; this one covers keys. The database's own keys have one part.
constexpr int max_key_parts = 16;

// The place of the first dot that makes a key longer than max_key_parts,
// found by skipping strings and comments: a dot elsewhere is a float's, one
// a value.
std::optional<Refusal> refuse_deep_keys(std::string_view text) {
  // The scan follows just enough of the syntax to know which dots stand outside strings and
  // comments. Malformed text is not its concern: toml::parse, which runs next, reports that.
  enum class In { code, comment, basic, literal, long_basic, long_literal };
  In in = In::code;
  int dots = 0;
  toml::source_position at{1, 1};
  const auto starts = [&](std::size_t i, std::string_view what) { return text.substr(i, what.size()) == what; };
  // Advances past byte i, keeping the line and column (in characters).
  const auto step = [&](std::size_t i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xc0U) != 0x80) {
      ++at.column;
    }
  };
  // The loop header steps over the byte at i. A case that takes several bytes at once must
  // therefore step over each but the last and leave i on that one, or the line and column drift.
  for (std::size_t i = 0; i < text.size(); step(i), ++i) {
    const char c = text[i];
    switch (in) {
      case In::code:
        if (c == '#') {
          in = In::comment;
        } else if (c == '"' || c == '\'') {
          // An empty string "" is not mistaken for a long one: its first quote opens a short
          // string and its second closes it.
          const bool long_string = starts(i, c == '"' ? "\"\"\"" : "'''");
          in = c == '"' ? (long_string ? In::long_basic : In::basic) : (long_string ? In::long_literal : In::literal);
          if (long_string) step(i), step(i + 1), i += 2;
        } else if (c == '.') {
          // A key of 16 parts has 15 dots and passes; the sixteenth dot would begin a seventeenth
          // part and is refused.
          if (++dots >= max_key_parts)
            return Refusal{at, "a dotted key of more than " + std::to_string(max_key_parts) +
                                   " parts: tables nested that deep are refused"};
        } else if (c == '=' || c == '\n' || c == ',' || c == '{' || c == '}' || c == '[' || c == ']') {
          // A key or value ends at each of these, so the count starts afresh. Quotes do not reset
          // it: a."b.c".d counts two dots, as the one inside the string is skipped.
          dots = 0;
        }
        break;
      case In::comment:
        if (c == '\n') in = In::code, dots = 0;
        break;
      case In::basic:
      case In::literal:
        // An escaped quote does not close a basic string, so the byte after a backslash is skipped
        // with it; in a literal string a backslash is an ordinary character. A newline ends either
        // kind, so that one unclosed quote cannot hide the rest of the text from the scan.
        if (c == '\\' && in == In::basic && i + 1 < text.size()) step(i), ++i;
        else if (c == (in == In::basic ? '"' : '\'') || c == '\n') in = In::code;
        break;
      case In::long_basic:
      case In::long_literal: {
        const char quote = in == In::long_basic ? '"' : '\'';
        if (c == '\\' && in == In::long_basic && i + 1 < text.size()) {
          step(i), ++i;
        } else if (starts(i, std::string(3, quote))) {
          // Up to two more quotes belong to the string.
          step(i), step(i + 1), i += 2;
          for (int more = 0; more < 2 && i + 1 < text.size() && text[i + 1] == quote; ++more) step(i), ++i;
          in = In::code;
        }
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

AttributePlace DatabaseEntry::place_of(std::string_view attribute) const {
  for (const AttributePlace &place : places)
    if (place.name == attribute) return place;
  return AttributePlace{std::string(attribute), line, 1};
}

std::string DatabaseError::message() const {
  std::ostringstream out;
  out << file << ':';
  // A file that could not be read has no place in it to point at.
  if (line > 0) out << line << ':' << column << ':';
  out << ' ' << reason;
  return out.str();
}

std::variant<std::unique_ptr<Database>, DatabaseError> Database::parse(std::string_view text,
                                                                       std::string source) {
  // A copy, because source is moved into the Database below while a Refusal thrown after that
  // still needs the name. It stands outside the try block so that the handler can see it.
  const std::string file = source;
  try {
    if (auto deep = refuse_deep_keys(text)) throw Refusal{deep->where, std::move(deep->reason)};
    toml::table root;
    try {
      // No source path: toml++ copies a path it is given into a shared
      // string inside a noexcept constructor, so running out of memory
      // there would terminate the program instead of throwing. Errors name
      // the file from source anyway.
      root = toml::parse(text);
    } catch (const toml::parse_error &error) {
      throw Refusal{error.source().begin, std::string(error.description())};
    }
    for (auto &&[key, node] : root)
      if (key.str() != "attributes" && key.str() != "entry" && key.str() != "words")
        throw Refusal{start_of(key.source()), "unknown top-level key '" + std::string(key.str()) +
                                                  "' (expected 'attributes', [words.NAME] and [[entry]])"};

    // The constructor is private, so std::make_unique could not call it. The attribute names have
    // to be read first, since the namespace is built from them.
    std::unique_ptr<Database> db(new Database(read_attributes(root), std::move(source)));
    db->tables_ = read_word_tables(root);
    const toml::node *entries = root.get("entry");
    // A database without entries is valid, unlike one without 'attributes'.
    if (entries == nullptr) return db;
    const toml::array *list = entries->as_array();
    // Once this has passed, each item is a table, and as_table in the loop below cannot give null.
    if (list == nullptr || !list->is_array_of_tables())
      throw Refusal{start_of(entries->source()), "'entry' must be an array of tables, written [[entry]]"};

    std::map<std::string, std::size_t, std::less<>> names;  // entry name to index
    for (const toml::node &item : *list) {
      const toml::table &table = *item.as_table();
      const toml::source_position at = start_of(table.source());
      const toml::node *name = table.get(name_key);
      if (name == nullptr) throw Refusal{at, "entry without a 'name'"};
      if (!name->is_string()) throw Refusal{start_of(name->source()), "'name' must be a string"};
      const std::string &entry_name = name->as_string()->get();
      if (entry_name.empty()) throw Refusal{start_of(name->source()), "'name' cannot be empty"};
      refuse_zero_byte(*name, entry_name, "'name'");
      // The index stored is the one the entry will have when it is appended at the end of this
      // round. The map serves both to catch duplicates and to find parents.
      if (!names.emplace(entry_name, db->entries_.size()).second)
        throw Refusal{start_of(name->source()), "duplicate entry name '" + entry_name + "'"};

      // The entry joins the namespace before its keys are checked. A fault found later throws,
      // which frees the whole Database, so no caller sees a half-filled entry.
      Entry &entry = db->space_.add_entry(entry_name);
      DatabaseEntry described{};
      described.name = entry_name;
      described.line = static_cast<int>(at.line);
      described.entry = &entry;
      // Where each of these keys was written, or empty when it was not. Rules that involve more
      // than one key are checked after the loop, so the order in which the keys are visited does
      // not matter.
      std::optional<toml::source_position> kind_at;
      std::optional<toml::source_position> adds_at;
      std::optional<toml::source_position> mime_at;
      std::optional<toml::source_position> gate_at;
      for (auto &&[key, value] : table) {
        const std::string_view k = key.str();
        if (k == name_key) continue;
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string.
        std::string what = "'";
        what.append(k).append("' of entry '").append(entry_name).append("'");
        const toml::source_position value_at = start_of(value.source());
        // A declared attribute keeps its name, even one of the engine's keys:
        // a database that declared one before those keys existed reads as it did.
        const bool attribute = db->space_.attribute_id(k) != 0;
        // gate and range take values that are not strings, so they are handled before the string
        // check that the remaining keys share. Where the database declares an attribute of that
        // name, the value must be a string like any other.
        if (!attribute && k == gate_key) {
          const auto *flag = value.as_boolean();
          if (flag == nullptr) throw Refusal{value_at, what + " must be true or false"};
          described.gate = flag->get();
          // Set for gate = false as well, so an addition that writes the key at all is refused
          // below.
          gate_at = value_at;
          continue;
        }
        if (!attribute && k == range_key) {
          const auto *number = value.as_integer();
          // The limit itself is allowed, and the bounds also make the cast to 32 bits lossless.
          if (number == nullptr || number->get() < 0 || number->get() > max_range)
            throw Refusal{value_at, what + " must be a whole number from 0 to " + std::to_string(max_range)};
          described.range = static_cast<int32_t>(number->get());
          continue;
        }
        const auto *string = value.as_string();
        if (string == nullptr)
          throw Refusal{value_at, what + " must be a string ('...' keeps backslashes as written)"};
        refuse_zero_byte(value, string->get(), what);
        // This needs no test for an attribute, as read_attributes refuses that name.
        if (k == mime_key) {
          described.mime = string->get();
          mime_at = value_at;
        } else if (!attribute && k == adds_key) {
          // adds and kind are stored in the same field. An entry that has both is refused after
          // the loop, so neither can silently replace the other.
          described.kind = string->get();
          described.adds = true;
          adds_at = value_at;
        } else if (!attribute && k == kind_key) {
          if (string->get().empty()) throw Refusal{value_at, what + " cannot be empty"};
          described.kind = string->get();
          kind_at = value_at;
        } else if (!attribute && k == parent_key) {
          const auto found = names.find(string->get());
          // The entry's own name is already in the map, under the index entries_.size(), so a
          // match there means that it names itself as its parent. Since only earlier entries are
          // accepted, the tree can have no cycle, and a parent is complete when its child reads
          // it.
          if (found == names.end() || found->second == db->entries_.size())
            throw Refusal{value_at, what + ": '" + string->get() + "' is not the name of an earlier entry"};
          described.parent = found->second;
        } else if (!attribute && k == content_key) {
          const std::string &wanted = string->get();
          if (wanted == "text") described.content = Content::text;
          else if (wanted == "binary") described.content = Content::binary;
          else if (wanted == "any") described.content = Content::any;
          else throw Refusal{value_at, what + " must be 'text', 'binary' or 'any'"};
        } else if (!attribute && k == describer_key) {
          if (string->get() == "elf") described.describer = Describer::elf;
          else if (string->get() == "c") described.describer = Describer::c;
          else if (string->get() == "jpeg") described.describer = Describer::jpeg;
          else if (string->get() == "netpbm") described.describer = Describer::netpbm;
          else if (string->get() == "xpm") described.describer = Describer::xpm;
          else if (string->get() == "deb") described.describer = Describer::deb;
          else throw Refusal{value_at, what + " must be 'elf', 'c', 'jpeg', 'netpbm', 'xpm' or 'deb', the describers the engine has"};
        } else if (!db->space_.set(entry, k, string->get())) {
          // Every key not handled above ends up here, so a misspelt engine key, such as "knd", is
          // reported as an undeclared attribute.
          throw Refusal{start_of(key.source()), "entry '" + entry_name + "' uses '" + std::string(k) +
                                                    "', which 'attributes' does not declare"};
        } else {
          described.places.push_back(
              AttributePlace{std::string(k), static_cast<int>(value_at.line), static_cast<int>(value_at.column)});
        }
      }

      // The parent's effective values already include what it inherited, so looking one level up
      // is enough at any depth. For example, under a 'text' entry a child with no content key
      // becomes text, and a 'binary' entry below that child is refused.
      described.effective_content = described.content;
      described.effective_describer = described.describer;
      if (described.parent != no_parent) {
        const DatabaseEntry &parent = db->entries_[described.parent];
        // 'none' is not a value the key accepts, so an entry can replace the describer it inherits
        // but cannot switch it off.
        if (described.describer == Describer::none) described.effective_describer = parent.effective_describer;
        described.depth = parent.depth + 1;
        const Content inherited = parent.effective_content;
        if (described.content == Content::any) {
          described.effective_content = inherited;
        } else if (inherited != Content::any && inherited != described.content) {
          throw Refusal{at, "entry '" + entry_name + "' wants " + content_text(described.content) +
                                " content under '" + parent.name + "', which wants " + content_text(inherited) +
                                ": it could never apply"};
        }
      }
      if (described.adds) {
        if (kind_at) throw Refusal{*kind_at, "entry '" + entry_name + "' adds to a description: it has no kind of its own"};
        if (mime_at) throw Refusal{*mime_at, "entry '" + entry_name + "' adds to a description: it has no MIME type"};
        if (gate_at) throw Refusal{*gate_at, "entry '" + entry_name + "' adds to a description: it cannot be a gate"};
        if (described.parent == no_parent)
          throw Refusal{*adds_at, "entry '" + entry_name + "' adds to a description, but to none: it needs a 'parent'"};
      } else if (described.parent != no_parent && db->entries_[described.parent].adds) {
        // With this rule everything below an addition is an addition as well, at any depth, though
        // only the direct parent is looked at.
        throw Refusal{at, "entry '" + entry_name + "' is under '" + db->entries_[described.parent].name +
                              "', which adds to a description: what is under an addition adds too"};
      }
      if (described.parent != no_parent) {
        // This reference into entries_ is valid only until the push_back below, which may move the
        // entries.
        DatabaseEntry &parent = db->entries_[described.parent];
        // Only the direct parent is marked, and an addition does not count as a child: a gate with
        // nothing but additions under it still fails the check after the loop.
        if (described.adds) parent.has_additions = true;
        else parent.has_children = true;
      }
      // For an addition this is set, since adds_at is recorded together with adds. It is empty
      // only for an ordinary entry that gives no kind.
      const std::optional<toml::source_position> &written = described.adds ? adds_at : kind_at;
      if (!written) {
        // A kind not written is the name, as it is: braces in a name are no values.
        described.kind = entry_name;
        described.description = std::make_shared<const Description>(Description::literal(entry_name));
      } else {
        auto parsed = parse_description(described.kind, db->tables_);
        // The description's fault comes as an offset into the decoded string, so place_in_string
        // goes back to the raw text to turn it into a line and column.
        if (auto *bad = std::get_if<DescriptionError>(&parsed))
          throw Refusal{place_in_string(text, *written, bad->at),
                        std::string(described.adds ? "'adds'" : "the kind") + " of entry '" + entry_name + "': " +
                            bad->reason};
        auto description = std::make_shared<const Description>(std::move(std::get<Description>(parsed)));
        if (description->has_text()) {
          // The inherited content counts: an entry that says nothing about content may use {text}
          // when its parent is for text.
          if (described.effective_content != Content::text)
            throw Refusal{*written, "the kind of entry '" + entry_name +
                                        "' holds {text}, which only an entry for text content (content = 'text') "
                                        "can fill"};
          described.kind_has_text = true;
        }
        described.description = std::move(description);
      }
      // From here on later entries can name this one as their parent. One entry is appended in
      // each round, which keeps the indexes in names right.
      db->entries_.push_back(std::move(described));
    }
    // This has to wait for the end, because children come after their parent in the file. Only the
    // line of an entry is kept, hence column 1.
    for (const auto &entry : db->entries_)
      if (entry.gate && !entry.has_children)
        throw Refusal{{static_cast<toml::source_index>(entry.line), 1},
                      "entry '" + entry.name + "' is a gate without children: it could never name a file"};
    return db;
  } catch (const Refusal &refusal) {
    // Only a Refusal becomes an error value. Other exceptions, such as running out of memory, pass
    // on to the caller, and the unfinished Database is freed either way.
    return DatabaseError{file, static_cast<int>(refusal.where.line),
                         static_cast<int>(refusal.where.column), refusal.reason};
  }
}

std::variant<std::unique_ptr<Database>, DatabaseError> Database::load(const std::string &path) {
  // Holds either the text or an error number. parse is given only a view of the text, so this must
  // live until it returns.
  const auto read = read_file_text(path);
  if (const int *error = std::get_if<int>(&read))
    return DatabaseError{path, 0, 0, "cannot read the database: " + read_failure(*error)};
  return parse(std::get<std::string>(read), path);
}

// A linear search, as the map of names that parse used is not kept. The pointer leads into
// entries_ and is good only while the Database lives.
const DatabaseEntry *Database::find(std::string_view name) const {
  for (const auto &entry : entries_)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace host
