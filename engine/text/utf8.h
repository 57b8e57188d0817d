// The shape of a UTF-8 sequence, told by its lead byte: shared by the text
// classifier, which only checks sequences, and the classifier's output,
// which decodes them.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

struct Utf8Lead {
  std::size_t continuation;  // bytes that follow the lead; 0: the byte leads no sequence
  unsigned char low;         // the range the first of them must fall in: no overlong
  unsigned char high;        // forms, no surrogates, nothing past U+10FFFF
};

// For a byte of 0x80 and above. Every continuation byte after the first is
// 0x80 to 0xbf.
constexpr Utf8Lead utf8_lead(unsigned char b) {
  if (b >= 0xc2 && b <= 0xdf) return {1, 0x80, 0xbf};
  if (b == 0xe0) return {2, 0xa0, 0xbf};
  if (b == 0xed) return {2, 0x80, 0x9f};
  if (b >= 0xe1 && b <= 0xef) return {2, 0x80, 0xbf};
  if (b == 0xf0) return {3, 0x90, 0xbf};
  if (b >= 0xf1 && b <= 0xf3) return {3, 0x80, 0xbf};
  if (b == 0xf4) return {3, 0x80, 0x8f};
  return {0, 0, 0};
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// bytes there are not one.
constexpr std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  const Utf8Lead shape = utf8_lead(lead);
  if (shape.continuation == 0 || shape.continuation >= text.size() - at) return 0;
  const auto first = static_cast<unsigned char>(text[at + 1]);
  if (first < shape.low || first > shape.high) return 0;
  for (std::size_t k = 2; k <= shape.continuation; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xc0U) != 0x80) return 0;
  return shape.continuation + 1;
}

constexpr bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace host
