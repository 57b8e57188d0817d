/*
 * Decodes backslash escapes in one forward pass: convert_str copies ordinary bytes, turns each
 * escape into a single byte with the helpers' aid, and measures the result at the end because a
 * decoded zero byte can cut it short.
 */
#include "module/entry/convert_str.h"

#include <cstring>

namespace fns {
namespace {

constexpr bool is_octal(char c) { return c >= '0' && c <= '7'; }

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of a one-letter control escape, or -1 for any other letter.
constexpr int control_escape(char c) {
  switch (c) {
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'v': return 0x0B;
    default: return -1;
  }
}

}  // namespace

std::size_t convert_str(const char *text, char *out) {
  char *o = out;
  const char *p = text;
  while (*p != '\0') {
    char c = *p++;
    if (c != '\\') {
      *o++ = c;
      continue;
    }
    c = *p;
    if (c == '\0') break;  // a trailing backslash yields nothing
    ++p;
    if (int control = control_escape(c); control >= 0) {
      *o++ = static_cast<char>(control);
    } else if (is_octal(c)) {
      unsigned value = static_cast<unsigned>(c - '0');
      // Takes at most three octal digits, and the terminator is not one, so the loop stops at the
      // text's end. '\1234' gives 0x53 followed by '4'.
      for (int more = 0; more < 2 && is_octal(*p); ++more) value = value * 8 + static_cast<unsigned>(*p++ - '0');
      *o++ = static_cast<char>(value & 0xFF);
    } else if (c == 'x') {
      unsigned value = 0;
      // Up to three hex digits count but only the low eight bits are stored: '\x141' gives 0x41.
      // Without any digit the value stays 0.
      for (int digits = 0; digits < 3 && hex_value(*p) >= 0; ++digits)
        value = value * 16 + static_cast<unsigned>(hex_value(*p++));
      *o++ = static_cast<char>(value & 0xFF);
    } else {
      *o++ = c;  // '\\', '\q', '\8' ...: the character itself
    }
  }
  *o = '\0';
  return std::strlen(out);
}

}  // namespace fns
