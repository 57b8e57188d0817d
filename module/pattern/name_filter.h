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
