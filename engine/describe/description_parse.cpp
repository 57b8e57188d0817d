// Reading a description's text: literal text, ", " between parts, and the
// values between braces (the grammar is in description.h and the README).
#include <cctype>
#include <cstdio>

#include "engine/describe/description.h"

namespace host {
namespace {

// Offsets and lengths stay far below what a signed 64-bit sum can overflow.
constexpr std::int64_t max_offset = std::int64_t{1} << 48;
// A chain of offsets read from the file is bounded, as every read costs.
constexpr int max_indirection = 4;

// Thrown by fail from any depth of the parser and turned into a DescriptionError by
// parse_description; at is a byte offset into the description's text.
struct Failure {
  std::size_t at;
  std::string reason;
};

}  // namespace

// The parser of one description; a friend of Description, which it fills.
struct DescriptionParser {
  // text and tables are only referred to and must outlive the parser. The finished Description
  // does not need them: it copies its strings and shares ownership of its word tables.
  std::string_view text;
  const WordTables &tables;
  std::size_t at = 0;  // the next byte of text
  Description out;

  [[noreturn]] void fail(std::size_t where, std::string reason) const { throw Failure{where, std::move(reason)}; }
  bool done() const { return at >= text.size(); }
  // The zero byte at the end lets callers compare without testing done() first. A zero byte within
  // the text looks the same, so loops that must tell the two apart ask done().
  char peek() const { return done() ? '\0' : text[at]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at;
    return true;
  }
  // Takes the whole word or moves nothing, so alternatives can be tried one after another. At the
  // end of the text substr gives an empty view, which matches no word.
  bool take(std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  void expect(char c, const char *what) {
    if (!take(c)) fail(at, std::string("expected ") + what);
  }

  // A whole number: decimal, or hexadecimal after 0x.
  std::int64_t number(const char *what) {
    const std::size_t start = at;
    int base = 10;
    if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") {
      base = 16;
      at += 2;
    }
    std::int64_t value = 0;
    const std::size_t digits = at;
    while (!done() && (base == 16 ? std::isxdigit(static_cast<unsigned char>(peek())) != 0
                                  : std::isdigit(static_cast<unsigned char>(peek())) != 0)) {
      const char c = peek();
      const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0' : std::tolower(c) - 'a' + 10;
      value = value * base + digit;
      // Checked at every digit: value is at most 2^48 before each step, so multiplying by 16 and
      // adding a digit stays far from overflow.
      if (value > max_offset) fail(start, std::string(what) + " is too large (at most 2^48)");
      ++at;
    }
    // digits was set after the prefix, so "0x" with nothing behind it is refused here too.
    if (at == digits) fail(start, std::string("expected ") + what + " (decimal, or hexadecimal after 0x)");
    return value;
  }

  // A byte written as a quoted character: 'c', '\n', '\t', '\r', '\0', '\\',
  // '\'', '\ooo' (octal) or '\xhh'.
  int quoted_byte() {
    const std::size_t start = at;
    expect('\'', "a quoted byte such as '\\n'");
    int value = 0;
    if (take('\\')) {
      const char c = peek();
      if (c == 'n') value = '\n', ++at;
      else if (c == 't') value = '\t', ++at;
      else if (c == 'r') value = '\r', ++at;
      else if (c == '\\' || c == '\'') value = static_cast<unsigned char>(c), ++at;
      else if (c == 'x') {
        ++at;
        int digits = 0;
        while (digits < 2 && std::isxdigit(static_cast<unsigned char>(peek())) != 0) {
          const char d = peek();
          value = value * 16 + (std::isdigit(static_cast<unsigned char>(d)) != 0 ? d - '0' : std::tolower(d) - 'a' + 10);
          ++at, ++digits;
        }
        if (digits == 0) fail(start, "'\\x' needs one or two hexadecimal digits");
      } else if (c >= '0' && c <= '7') {
        // Up to three digits, so '\0' is simply the shortest case. '\101' runs through 1 and 8 to
        // 65; '\400' would be 256 and is refused.
        int digits = 0;
        while (digits < 3 && peek() >= '0' && peek() <= '7') value = value * 8 + (peek() - '0'), ++at, ++digits;
        if (value > 255) fail(start, "an octal byte is at most \\377");
      } else {
        fail(start, "unknown escape in a quoted byte (\\n, \\t, \\r, \\\\, \\', \\ooo, \\xhh)");
      }
    } else {
      if (done() || peek() == '\'') fail(start, "a quoted byte holds one byte");
      // Without the cast, a byte of 0xff would become -1 where char is signed, and a stop_byte of
      // -1 means that there is no terminator.
      value = static_cast<unsigned char>(peek());
      ++at;
    }
    if (!take('\'')) fail(start, "a quoted byte holds one byte, then '");
    return value;
  }

  // Gives an index rather than a reference, as reads_ may move when it grows. A read is stored
  // only once it is parsed in full, so the reads it depends on have lower indexes: in
  // {string(byte@4)@(long@8)}, byte@4 is 0, long@8 is 1 and the string is 2.
  int add_read(const ValueRead &read) {
    out.reads_.push_back(read);
    return static_cast<int>(out.reads_.size() - 1);
  }

  // TYPE[(ARG)]@OFFSET
  int read(int depth) {
    // value() starts at depth 0 and each nested offset or length adds one, so a fifth level of
    // nesting is refused.
    if (depth > max_indirection) fail(at, "offsets read from the file nest at most " + std::to_string(max_indirection) + " deep");
    const std::size_t start = at;
    // This local hides the method of the same name, which is why the nested calls are written
    // this->read.
    ValueRead read;
    if (take("string")) {
      read.kind = ValueRead::Kind::string;
      read.max = max_string;
      // The first character tells the three arguments apart: a quote opens a terminator, as in
      // string('\n'), a digit a length, as in string(16), and anything else must be a read that
      // gives the length, as in string(byte@4).
      if (take('(')) {
        if (peek() == '\'') {
          read.stop_byte = quoted_byte();
        } else if (std::isdigit(static_cast<unsigned char>(peek())) != 0) {
          const std::size_t length_at = at;
          const std::int64_t length = number("a length");
          if (length < 1 || length > max_string)
            fail(length_at, "a string's length is from 1 to " + std::to_string(max_string));
          read.max = static_cast<std::uint32_t>(length);
          // string(N,'c'): at most N bytes, up to c or a zero byte.
          if (take(',')) {
            read.stop_byte = quoted_byte();
            read.stop_at_zero = true;
          }
        } else {
          const std::size_t length_at = at;
          const int length = this->read(depth + 1);
          if (out.reads_[static_cast<std::size_t>(length)].kind != ValueRead::Kind::number)
            fail(length_at, "a string's length is read as a number");
          read.length_read = length;
        }
        expect(')', "')' after the string's length or terminator");
      }
    } else {
      if (take("byte")) read.width = 1;
      else if (take("short")) read.width = 2;
      else if (take("long")) read.width = 4;
      else if (take("quad")) read.width = 8;
      else fail(start, "expected what to read: byte, short, long, quad (each with -le or -be) or string");
      // Without a suffix a number is read most significant byte first, so "-be" changes nothing
      // and is just passed over.
      if (take("-le")) read.little = true;
      else take("-be");
      if (read.width == 1 && read.little) fail(start, "a byte has no byte order");
      // expect('@') would refuse this as well, but with a reason that says less.
      if (peek() == '(') fail(at, "only a string takes a length or terminator in parentheses");
    }
    expect('@', "'@' and the offset to read at");
    if (take('(')) {
      const std::size_t inner = at;
      read.indirect = this->read(depth + 1);
      if (out.reads_[static_cast<std::size_t>(read.indirect)].kind != ValueRead::Kind::number)
        fail(inner, "an offset is read as a number");
      expect(')', "')' after the read that gives the offset");
      // number() takes no sign, so it is read here. {long@(long@0x3c+4)} stores the inner read
      // first, then the outer one with its index in indirect and an offset of 4; with '-' the
      // offset would be -4.
      if (take('+')) read.offset = number("the number added to the offset");
      else if (take('-')) read.offset = -number("the number taken from the offset");
    } else {
      // Here the minus goes into from_end and the offset stays positive: long@-8 is kept as 8
      // bytes before the end.
      read.from_end = take('-');
      read.offset = number("an offset");
    }
    return add_read(read);
  }

  // %[flags][width][.precision]conversion, for a number or a string.
  ValueFormat printf_format(bool string_value) {
    const std::size_t start = at;
    ValueFormat format;
    format.show = ValueFormat::Show::printf;
    // The directive is put together only from characters checked here, so a '*', an 'n' or a
    // length modifier written in the text is refused and not passed on.
    std::string directive = "%";
    ++at;  // the '%'
    while (!done() && std::string_view("-+ #0").find(peek()) != std::string_view::npos) directive += text[at++];
    const auto bounded = [&](const char *what) {
      int value = 0;
      while (std::isdigit(static_cast<unsigned char>(peek())) != 0) {
        // Testing the bound at each digit also keeps value from overflowing. No digits at all is
        // accepted, as width and precision may be left out.
        value = value * 10 + (peek() - '0');
        if (value > max_format_width)
          fail(start, std::string("a format's ") + what + " is at most " + std::to_string(max_format_width));
        directive += text[at++];
      }
    };
    bounded("width");
    if (take('.')) {
      directive += '.';
      bounded("precision");
    }
    const char c = peek();
    if (std::string_view("duxXos").find(c) == std::string_view::npos || done())
      fail(at, "expected a conversion: %d, %u, %x, %X, %o for a number, %s for a string");
    ++at;
    if (string_value != (c == 's'))
      fail(start, string_value ? "a string is shown with %s" : "a number is shown with %d, %u, %x, %X or %o");
    format.conversion = c;
    // With "ll" the conversion takes a long long, so one directive serves numbers of every width:
    // %02x is kept as "%02llx".
    if (c != 's') directive += "ll";
    directive += c;
    format.printf_directive = directive;
    return format;
  }

  // {READ} or {READ FORMAT}, at the '{'.
  DescriptionPiece value() {
    const std::size_t open = at;
    ++at;
    DescriptionPiece piece;
    piece.what = DescriptionPiece::What::value;
    piece.read = read(0);
    if (take('&')) {
      // read(0) stored this read last, after any it depends on, so the mask applies to the value
      // shown and not to a nested offset or length. The reference holds because nothing is added
      // to reads_ while the mask is parsed.
      ValueRead &read = out.reads_[static_cast<std::size_t>(piece.read)];
      if (read.kind != ValueRead::Kind::number) fail(at - 1, "only a number has bits to keep with '&'");
      const std::size_t mask_at = at;
      std::uint64_t mask = 0;
      const std::size_t digits = at + 2;
      if (text.substr(at, 2) != "0x" || at + 2 >= text.size()) fail(mask_at, "a mask is written in hexadecimal, after 0x");
      at += 2;
      while (!done() && std::isxdigit(static_cast<unsigned char>(peek())) != 0) {
        // Sixteen digits fill 64 bits; a seventeenth would push the first one out at the top.
        if (at - digits >= 16) fail(mask_at, "a mask has at most 16 hexadecimal digits");
        const char d = peek();
        // The shift binds tighter than the '|': for 0x2f, mask is 2 and then 2 << 4 | 15, which is
        // 47.
        mask = mask << 4 | static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(d)) != 0 ? d - '0' : std::tolower(d) - 'a' + 10);
        ++at;
      }
      if (at == digits) fail(mask_at, "a mask is written in hexadecimal, after 0x");
      read.mask = mask;
    }
    const bool string_value = out.reads_[static_cast<std::size_t>(piece.read)].kind == ValueRead::Kind::string;
    // Exactly one space leads to a format. Without it the '}' must follow at once, and the format
    // stays plain.
    if (take(' ')) {
      if (peek() == '%') {
        piece.format = printf_format(string_value);
      } else if (take('=')) {
        const std::size_t name_at = at;
        while (!done() && (std::isalnum(static_cast<unsigned char>(peek())) != 0 || peek() == '-' || peek() == '_')) ++at;
        const std::string_view name = text.substr(name_at, at - name_at);
        if (name.empty()) fail(name_at, "expected the name of a word table after '='");
        const auto found = tables.find(name);
        if (found == tables.end()) fail(name_at, "no word table '" + std::string(name) + "' (declare it as [words." + std::string(name) + "])");
        if (string_value) fail(open, "a word table shows a number, not a string");
        piece.format.show = ValueFormat::Show::words;
        // Shares the table, so it lives as long as a description uses it, even after tables is
        // gone.
        piece.format.table = found->second;
      } else if (take("date")) {
        if (string_value) fail(open, "a date is a number of seconds, not a string");
        piece.format.show = ValueFormat::Show::date;
      } else {
        fail(at, "expected how to show the value: a format such as %d, '=' and a word table, or date");
      }
    }
    // At the end of the text the error points back at the brace left open; otherwise it points at
    // the character found in place of '}'.
    if (!take('}')) {
      if (done()) fail(open, "'{' without its '}' (write '{{' for a brace)");
      fail(at, "expected '}' to end the value");
    }
    piece.written.assign(text.substr(open, at - open));
    return piece;
  }

  // The order of the tests matters. "{{" comes before '{', so "{{x}}" shows {x}, and the {text}
  // forms come before value(), which would refuse "text" as an unknown type to read.
  void parse() {
    // There is a clause from the start, so back() is valid throughout, and an empty text gives one
    // clause without pieces.
    out.clauses_.emplace_back();
    std::string literal;
    // Called before a piece or a clause is added, so that the literal text gathered so far keeps
    // its place ahead of it. The clear() is needed because a moved-from string has no guaranteed
    // content.
    const auto flush = [&] {
      if (literal.empty()) return;
      DescriptionPiece piece;
      piece.literal = std::move(literal);
      out.clauses_.back().pieces.push_back(std::move(piece));
      literal.clear();
    };
    while (!done()) {
      const char c = peek();
      if (take("{{")) {
        literal += '{';
      } else if (take("}}")) {
        literal += '}';
      } else if (c == '}') {
        fail(at, "a lone '}' (write '}}' for a brace)");
      } else if (take(", ")) {
        // The separator belongs to neither clause: "a, b" gives "a" and "b", while "a,b" stays one
        // literal. A comma within a value never gets here, as value() takes everything up to its
        // '}'.
        flush();
        out.clauses_.emplace_back();
      } else if (take("{text}") || take("{text executable}") || take("{text without executable}")) {
        flush();
        DescriptionPiece piece;
        piece.what = DescriptionPiece::What::text;
        const std::string_view before = text.substr(0, at);
        using Executable = DescriptionPiece::Executable;
        // before ends with the placeholder just taken. " without executable}" has to be asked for
        // by name, as it also ends in " executable}"; what is left over is {text executable}.
        piece.executable = before.ends_with("{text}")           ? Executable::as_is
                           : before.ends_with(" without executable}") ? Executable::left_out
                                                                      : Executable::added;
        piece.written = before.substr(before.rfind('{'));
        out.clauses_.back().pieces.push_back(std::move(piece));
        out.has_text_ = true;
      } else if (c == '{') {
        flush();
        // value() adds to reads_ but leaves clauses_ alone, so the clause that receives the piece
        // is still the last one.
        out.clauses_.back().pieces.push_back(value());
        out.clauses_.back().has_value = true;
        out.has_values_ = true;
      } else {
        literal += c;
        ++at;
      }
    }
    flush();
  }
};

// An error drops whatever was parsed before it: the caller gets a complete Description or the
// first failure, never part of one.
std::variant<Description, DescriptionError> parse_description(std::string_view text, const WordTables &tables) {
  DescriptionParser parser{text, tables, 0, Description{}};
  try {
    parser.parse();
  } catch (const Failure &failure) {
    return DescriptionError{failure.at, failure.reason};
  }
  // parser.out is a member, which a plain return would copy, hence the move.
  return std::move(parser.out);
}

// Nothing is parsed, so braces are plain characters and ", " does not cut: "a, b" is a single
// clause with a single piece.
Description Description::literal(std::string_view text) {
  Description d;
  d.clauses_.emplace_back();
  if (!text.empty()) {
    DescriptionPiece piece;
    piece.literal.assign(text);
    d.clauses_.back().pieces.push_back(std::move(piece));
  }
  return d;
}

// "{a}" becomes "{{a}}", which parse_description turns back into "{a}". A ", " is left as it is
// and still separates clauses when parsed.
std::string escape_description(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
  return out;
}

}  // namespace host
