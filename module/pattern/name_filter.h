// Cheap tests that turn most names away before any walk, worked out once per
// pattern by build: the bytes a matching name can start with, and the literal
// bytes a matching name must end with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/pattern/pattern_form.h"

namespace fns {

struct name_filter {
  // Bit b set when a name starting with byte b can pass; all_leads when every
  // byte can (a pattern starting with '*' or '{').
  uint32_t lead[8];
  bool all_leads;
  // For literal and plain patterns: how many bytes at the pattern's end are
  // literal bytes after its last wildcard, which a matching name must end
  // with. 0 otherwise.
  uint32_t literal_tail;
  // The pattern is one '*' then that literal tail: the tail decides alone.
  bool tail_decides;
};

// The number of literal bytes after the last wildcard of a plain pattern.
uint32_t literal_tail(const unsigned char *pattern, uint32_t length);

// The bytes each token of a pattern's fixed end may match, for hosts that
// index entries by the ends of names: sets[0] receives the bytes a matching
// name's last byte may be (bit b of word b / 32), sets[1] the byte before,
// and so on, for the tokens after the last '*' (literal bytes, '?', bracket
// sets of fixed extent), at most `most` of them. Returns how many were
// written; 0 when the pattern promises nothing: it holds a brace group, or a
// set that is unclosed, empty or could be stretched by a range.
uint32_t fixed_tail_sets(const unsigned char *pattern, uint32_t (*sets)[8], uint32_t most);

// The filter for a pattern of the given length and form.
name_filter make_name_filter(const unsigned char *pattern, uint32_t length, pattern_form form);

// Whether the name's first byte can pass.
inline bool lead_passes(const uint32_t (&lead)[8], unsigned char first) {
  return ((lead[first >> 5U] >> (first & 31U)) & 1U) != 0;
}

// Whether the name of the given length ends with the pattern's literal tail.
// Compared from the end, where names of different kinds differ most.
inline bool tail_passes(const char *name, std::size_t length, const char *pattern, uint32_t pattern_length,
                        uint32_t tail) {
  if (length < tail) return false;
  const char *n = name + length;
  const char *p = pattern + pattern_length;
  for (uint32_t k = 0; k < tail; ++k)
    if (*--n != *--p) return false;
  return true;
}

}  // namespace fns
