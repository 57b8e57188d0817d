// The shape of a UTF-8 sequence, told by its lead byte: shared by the text
// classifier, which only checks sequences, and the classifier's output,
// which decodes them.
#pragma once

#include <cstddef>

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

}  // namespace host
