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

#include "module/pattern/bracket_set.h"

namespace fns {
namespace {

void set_lead(name_filter &f, unsigned b) { f.lead[b >> 5U] |= 1U << (b & 31U); }

void make_leads(const unsigned char *pattern, name_filter &f) {
  const unsigned char first = pattern[0];
  if (first == '*' || first == '{') {
    f.all_leads = true;
    for (uint32_t &word : f.lead) word = ~0U;
    return;
  }
  for (unsigned b = 0; b < 256; ++b) {
    bool passes = false;
    if (first == '\0') {
      passes = b == 0;  // the empty pattern: only the empty name
    } else if (first == '?') {
      passes = b != 0;
    } else if (first == '[') {
      text_cursor members{pattern + 1};
      passes = read_bracket_set(members, static_cast<unsigned char>(b)) != set_miss;
    } else {
      passes = b == first;
    }
    if (passes) set_lead(f, b);
  }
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
