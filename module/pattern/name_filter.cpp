// The walk gives its answer for a name's first byte from the pattern's first
// token alone when that token refuses it: a literal byte that differs, '?' at
// the name's end, a bracket set that misses. Nothing after that token is
// read, so the refusal stands whatever the rest of the pattern holds, even
// when the rest is malformed.
//
// In a literal or plain pattern every token but '*' consumes one byte, and
// the walk ends with pattern and name both at their ends: the literal bytes
// after the last wildcard can only meet the name's last bytes.
#include "module/pattern/name_filter.h"

#include <cstddef>

#include "module/pattern/bracket_set.h"

namespace fns {
namespace {

// Bits of bytes, bit b of word b / 32.
using byte_words = uint32_t[8];

void put_below(byte_words &out, unsigned b) {
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned low = 32 * i;
    out[i] = b >= low + 32 ? ~0U : b <= low ? 0 : (1U << (b - low)) - 1;
  }
}

bool none_of(const byte_words &w) {
  uint32_t any = 0;
  for (const uint32_t word : w) any |= word;
  return any == 0;
}

// into |= a & mask, word by word (add_unmasked: a & ~mask).
void add_masked(byte_words &into, const byte_words &a, const byte_words &mask) {
  for (unsigned i = 0; i < 8; ++i) into[i] |= a[i] & mask[i];
}
void add_unmasked(byte_words &into, const byte_words &a, const byte_words &mask) {
  for (unsigned i = 0; i < 8; ++i) into[i] |= a[i] & ~mask[i];
}
void add(byte_words &into, const byte_words &a) {
  for (unsigned i = 0; i < 8; ++i) into[i] |= a[i];
}

// The bytes a bracket set, members from `members` on, takes (hit) and the
// bytes for which it is unclosed, read for every byte at once in one pass
// over its text: the bytes reading the member at one offset are two
// bitsets, those for which a range there would be taken and the others (a
// taken range skips its upper bound, so offsets two ahead are kept too).
// Each step costs a few words, so the whole reading costs the extent of
// the longest reading, not 256 readings (bracket_set.h has the rules).
void read_set_for_every_byte(const unsigned char *members, byte_words &hit, byte_words &unclosed) {
  byte_words taking[3] = {};
  byte_words plain[3] = {};
  byte_words hits = {};  // bytes some member took so far
  for (uint32_t &w : hit) w = 0;
  for (uint32_t &w : unclosed) w = 0;
  for (uint32_t &w : plain[0]) w = ~0U;
  for (std::size_t k = 0;; ++k) {
    // This offset's readings, and those one and two offsets on.
    byte_words &t = taking[k % 3];
    byte_words &p = plain[k % 3];
    byte_words &t1 = taking[(k + 1) % 3];
    byte_words &p1 = plain[(k + 1) % 3];
    byte_words &t2 = taking[(k + 2) % 3];
    byte_words reading = {};
    add(reading, t);
    add(reading, p);
    if (none_of(reading) && none_of(t1) && none_of(p1) && none_of(t2)) return;
    const unsigned char c = members[k];
    if (c == '\0') {
      // Nothing reads further on: a range needs a byte here for its bound.
      add(unclosed, reading);
      return;
    }
    if (c == ']') {
      add_masked(hit, reading, hits);
    } else if (c == '-') {
      const unsigned char upper = members[k + 1];
      if (upper == '\0') {
        add(unclosed, t);
      } else {
        byte_words low;
        put_below(low, upper + 1U);
        add_masked(hits, t, low);
        add(t2, t);
      }
      add(p1, p);
    } else {
      if (((reading[c >> 5U] >> (c & 31U)) & 1U) != 0) hits[c >> 5U] |= 1U << (c & 31U);
      byte_words low;
      put_below(low, c);
      add_unmasked(t1, reading, low);
      add_masked(p1, reading, low);
    }
    for (unsigned i = 0; i < 8; ++i) t[i] = p[i] = 0;
  }
}

void make_leads(const unsigned char *pattern, name_filter &f) {
  const unsigned char first = pattern[0];
  if (first == '*' || first == '{') {
    f.all_leads = true;
    for (uint32_t &word : f.lead) word = ~0U;
    return;
  }
  for (uint32_t &word : f.lead) word = 0;
  if (first == '\0') {
    f.lead[0] = 1;  // the empty pattern: only the empty name
  } else if (first == '?') {
    for (uint32_t &word : f.lead) word = ~0U;
    f.lead[0] &= ~1U;
  } else if (first == '[') {
    byte_words unclosed;
    read_set_for_every_byte(pattern + 1, f.lead, unclosed);
    for (unsigned i = 0; i < 8; ++i) f.lead[i] |= unclosed[i];
  } else {
    f.lead[first >> 5U] = 1U << (first & 31U);
  }
}

// The bytes one token of a fixed end matches: a literal byte, '?' (any byte
// but the terminator) or a bracket set of fixed extent.
void token_bytes(const unsigned char *token, uint32_t (&set)[8]) {
  for (uint32_t &word : set) word = 0;
  if (*token == '?') {
    for (uint32_t &word : set) word = ~0U;
  } else if (*token == '[') {
    byte_words unclosed;
    read_set_for_every_byte(token + 1, set, unclosed);
  } else {
    set[*token >> 5U] = 1U << (*token & 31U);
  }
  set[0] &= ~1U;
}

}  // namespace

uint32_t literal_tail(const unsigned char *pattern, uint32_t length) {
  uint32_t tail_start = 0;  // just after the last wildcard token
  for (uint32_t p = 0; p < length; ++p) {
    const unsigned char c = pattern[p];
    if (c == '[') {
      const unsigned char *close = fixed_set_end(pattern + p);
      if (close == nullptr) return 0;  // not a plain pattern
      p = static_cast<uint32_t>(close - pattern);
      tail_start = p + 1;
    } else if (c == '*' || c == '?') {
      tail_start = p + 1;
    }
  }
  return length - tail_start;
}

uint32_t fixed_tail_sets(const unsigned char *pattern, uint32_t (*sets)[8], uint32_t most) {
  // First the tokens' places: where the fixed end starts and how many tokens
  // it has, so that only the last `most` are read.
  const unsigned char *start = pattern;
  uint32_t tokens = 0;
  for (const unsigned char *p = pattern; *p != '\0'; ++p) {
    if (*p == '{') return 0;
    if (*p == '*') {
      start = p + 1;
      tokens = 0;
      continue;
    }
    if (*p == '[') {
      const unsigned char *close = fixed_set_end(p);
      if (close == nullptr || close == p + 1) return 0;
      p = close;
    }
    ++tokens;
  }
  const uint32_t kept = tokens < most ? tokens : most;
  const unsigned char *p = start;
  for (uint32_t token = 0; token < tokens; ++token) {
    const unsigned char *end = *p == '[' ? fixed_set_end(p) : p;
    if (end == nullptr) return 0;  // never: the first pass checked every set
    if (token + kept >= tokens) token_bytes(p, sets[tokens - 1 - token]);
    p = end + 1;
  }
  return kept;
}

name_filter make_name_filter(const unsigned char *pattern, uint32_t length, pattern_form form) {
  name_filter f{};
  make_leads(pattern, f);
  if (form == form_literal || form == form_plain) f.literal_tail = literal_tail(pattern, length);
  // '*' then at least one literal byte: the star leaves a non-empty rest, so
  // the name passes exactly when it ends with that rest.
  f.tail_decides = form == form_plain && f.literal_tail >= 1 && length == f.literal_tail + 1 && pattern[0] == '*';
  return f;
}

}  // namespace fns
