// A description that shows values read from the file: the text of an
// entry's kind (or of what an addition adds), parsed once when the database
// is read, and written for a file once the module has said that the entry
// applies to it.
//
//   PNG image data, {long@16} x {long@20}, {byte@24}-bit{byte@25 =png-colour}
//
// Between braces: what to read (a number of 1, 2, 4 or 8 bytes in either
// byte order, or a string), where (a fixed offset, one from the file's end,
// or one read from the file), and how to show it (a printf-like format, the
// words of a table, a date). "{{" and "}}" are braces; "{text}" is the
// sample's text description, "{text executable}" the same with the
// " executable" of a "#!" line (for kinds file(1) calls so by their content)
// and "{text without executable}" without it (kinds it does not). The text is cut into parts at each ", ", and a
// value that cannot be read leaves out the part that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/describe/byte_source.h"

namespace host {

// Words for the values of a number: "x86-64" for 62. A value the table does
// not hold gets the default when there is one; otherwise it is left out.
struct WordTable {
  std::string name;
  std::map<std::uint64_t, std::string> words;
  bool has_default = false;
  std::string fallback;
  const std::string *find(std::uint64_t value) const {
    const auto found = words.find(value);
    if (found != words.end()) return &found->second;
    return has_default ? &fallback : nullptr;
  }
  bool operator==(const WordTable &) const = default;
};

using WordTables = std::map<std::string, std::shared_ptr<const WordTable>, std::less<>>;

// What to read, and where.
struct ValueRead {
  enum class Kind : std::uint8_t { number, string } kind = Kind::number;
  int width = 1;        // number: 1, 2, 4 or 8 bytes
  bool little = false;  // number: least significant byte first
  // Where: offset bytes from the start; from_end: offset bytes before the
  // file's end; with an indirect read: the number that read gives, plus
  // offset (which may be negative).
  std::int64_t offset = 0;
  bool from_end = false;
  int indirect = -1;  // index of the read that gives the offset, or -1
  // string: at most max bytes, up to the terminator (a zero byte unless
  // stop_byte says otherwise); with length_read, as many bytes as that read
  // gives (at most max_string), up to a zero byte.
  std::uint32_t max = 0;
  int stop_byte = 0;  // -1: no terminator, only the length
  bool stop_at_zero = false;  // string(N,'c'): a zero byte ends it too, and leading c bytes are passed over
  int length_read = -1;
  std::uint64_t mask = ~std::uint64_t{0};  // number: the bits kept ({short@4&0x2000})
  bool operator==(const ValueRead &) const = default;
};

// The longest string a value may show, and the longest width or precision
// a format may ask: a description stays a line.
inline constexpr std::uint32_t max_string = 1024;
inline constexpr int max_format_width = 64;

// How a value is shown.
struct ValueFormat {
  enum class Show : std::uint8_t { plain, printf, words, date } show = Show::plain;
  std::string printf_directive;  // printf: the conversion for snprintf, length modifier included ("%08llx")
  char conversion = 'u';    // printf: d, u, x, X, o or s
  std::shared_ptr<const WordTable> table;  // words
  // Tables by what they hold: two databases' copies of one compare equal.
  bool operator==(const ValueFormat &other) const {
    const bool same_table = table == nullptr ? other.table == nullptr : other.table != nullptr && *table == *other.table;
    return show == other.show && printf_directive == other.printf_directive && conversion == other.conversion &&
           same_table;
  }
};

struct DescriptionPiece {
  enum class What : std::uint8_t { literal, value, text } what = What::literal;
  // text: as it is, with " executable" after the encoding, or without it.
  enum class Executable : std::uint8_t { as_is, added, left_out } executable = Executable::as_is;
  std::string literal;  // literal: the text
  int read = -1;        // value: the read
  ValueFormat format;   // value
  std::string written;  // value: as the database writes it, "{long@16}"
  bool operator==(const DescriptionPiece &) const = default;
};

// The text between two ", " of the description.
struct DescriptionClause {
  std::vector<DescriptionPiece> pieces;
  bool has_value = false;
  bool operator==(const DescriptionClause &) const = default;
};

// What a value of the description came to, for --explain.
struct ShownValue {
  std::string written;  // "{long@16}"
  bool present = false;
  std::string raw;    // the number read (decimal) or the string, when read
  std::string shown;  // the text it gives, when present
  std::string why;    // why it was left out, when not present
};

class Description {
 public:
  // The text as the database writes it: no values, no placeholders.
  static Description literal(std::string_view text);

  bool has_values() const { return has_values_; }
  bool has_text() const { return has_text_; }
  // The description for a file: each part with every value shown, the parts
  // with a value that cannot be read left out. text is what {text} stands
  // for. With shown, what became of each value is appended there. Returns
  // whether the first part was kept (a kind without it names nothing).
  bool render(const ByteSource &source, std::string_view text, std::string &out,
              std::vector<ShownValue> *shown = nullptr) const;
  // The description with every part that holds a value left out: what a
  // file is called when no value counts (the summary's kinds). Returns
  // whether the first part was kept, as render does.
  bool render_plain(std::string_view text, std::string &out) const;
  // The same reads and pieces, member by member: what a compiled copy of a
  // database must keep.
  bool operator==(const Description &) const = default;

 private:
  friend struct DescriptionParser;
  friend struct CompiledCodec;  // writes and reads the parsed form
  std::vector<DescriptionClause> clauses_;
  std::vector<ValueRead> reads_;
  bool has_values_ = false;
  bool has_text_ = false;
};

// Why a description was refused, and at which byte of its text.
struct DescriptionError {
  std::size_t at = 0;
  std::string reason;
};

std::variant<Description, DescriptionError> parse_description(std::string_view text, const WordTables &tables);

// The text with each brace doubled, so that a description shows it as it is.
std::string escape_description(std::string_view text);

}  // namespace host
