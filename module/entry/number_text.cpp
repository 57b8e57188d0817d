#include "module/entry/number_text.h"

namespace fns {
namespace {

constexpr bool is_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of c as a digit, or a value >= every base when it is none.
constexpr unsigned digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

uint32_t atolo(const char *text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  unsigned base = 10;
  if (*p == '0') {
    // '0x' counts as a prefix only when a hex digit follows; otherwise the
    // '0' alone is the number, as with strtol.
    if ((p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  // Unsigned arithmetic wraps, which keeps exactly the low 32 bits.
  uint32_t value = 0;
  for (unsigned d = digit_value(*p); d < base; d = digit_value(*++p)) value = value * base + d;
  return negative ? 0U - value : value;
}

}  // namespace fns
