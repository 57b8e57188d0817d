#include "cli/report/printable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/text/utf8.h"

namespace cli {
namespace {

// The length of the well-formed UTF-8 character at the start of s, with its
// code point; 0 when the bytes there are not one.
std::size_t decode(std::string_view s, char32_t &code) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  const host::Utf8Lead shape = host::utf8_lead(lead);
  if (shape.continuation == 0) return 0;
  const std::size_t length = shape.continuation + 1;
  if (s.size() < length || byte(1) < shape.low || byte(1) > shape.high) return 0;
  code = lead & (0x7fU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0U) != 0x80) return 0;
    code = (code << 6U) | (byte(i) & 0x3fU);
  }
  return length;
}

constexpr bool printable(char32_t code) {
  if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f)) return false;
  if (code == 0x2028 || code == 0x2029) return false;                        // line, paragraph separator
  if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) return false;  // bidi controls
  return true;
}

void append_octal(std::string &out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + ((byte >> 6U) & 7U));
  out += static_cast<char>('0' + ((byte >> 3U) & 7U));
  out += static_cast<char>('0' + (byte & 7U));
}

// The length of the printable ASCII that text starts with, eight bytes a
// step: every line shows a name and a kind, most of them ASCII throughout.
std::size_t plain_prefix(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step where every x86-64 can: printable ASCII is where one
  // more than the byte is above 0x20 as a signed byte (DEL and the bytes from
  // 0x80 come out negative or zero).
  const __m128i one = _mm_set1_epi8(1), space = _mm_set1_epi8(0x20);
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
    if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_add_epi8(v, one), space)) != 0xffff) break;
  }
#endif
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    // A byte's top bit set here when it is below 0x20, 0x7f, or from 0x80:
    // 0x7f + 1 and 0x20 - 1 wrap into the top bit only for those (the
    // bytes' own top bits are taken as they are).
    const std::uint64_t seven = word & ~highs;
    const std::uint64_t below_space = (seven + (0x80 - 0x20) * ones) ^ highs;  // top bit: below 0x20
    const std::uint64_t del = seven + ones;                                    // top bit: 0x7f
    if (((below_space | del | word) & highs) != 0) break;
  }
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte >= 0x7f) break;
    ++at;
  }
  return at;
}

}  // namespace

void append_printable(std::string &out, std::string_view text) {
  // Most names are printable ASCII throughout: taken in one piece.
  const std::size_t plain = plain_prefix(text);
  out.append(text.data(), plain);
  text.remove_prefix(plain);
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = decode(text, code);
    if (length > 0 && printable(code)) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    // An unprintable character is shown byte by byte; after an invalid
    // byte the next one starts afresh.
    const std::size_t shown = length > 0 ? length : 1;
    for (std::size_t i = 0; i < shown; ++i) append_octal(out, static_cast<unsigned char>(text[i]));
    text.remove_prefix(shown);
  }
}

bool valid_utf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = decode(text, code);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace cli
