// Reading a bracket set, shared by every walk of the matcher. The set's extent
// depends on the byte tested: a range is only read as a range when its lower
// bound is at most the byte, and then it consumes its upper bound, even a ']'.
#pragma once

namespace fns {

enum set_result { set_miss = 0, set_hit = 1, set_unclosed = -1 };

// Above every byte, so that a '-' right after '[' never forms a range.
constexpr int no_lower_bound = 32767;

// Reads the members of a set from the cursor (just after the '['), testing
// byte s. The cursor gives take(): the next pattern byte, 0 at the pattern's
// end, and moves past it. On a hit the cursor is left after the set's ']'.
template <class Cursor>
set_result read_bracket_set(Cursor &cursor, unsigned char s) {
  int hits = 0;
  int lower = no_lower_bound;
  for (;;) {
    const unsigned char m = cursor.take();
    if (m == '\0') return set_unclosed;
    if (m == ']') return hits > 0 ? set_hit : set_miss;
    if (m == '-') {
      if (lower <= s) {
        const unsigned char upper = cursor.take();
        if (upper == '\0') return set_unclosed;
        if (s <= upper) ++hits;
      }
      continue;  // a range leaves the lower bound as it was
    }
    lower = m;
    if (m == s) ++hits;
  }
}

// A cursor over plain pattern text.
struct text_cursor {
  const unsigned char *p;
  unsigned char take() {
    const unsigned char b = *p;
    if (b != '\0') ++p;
    return b;
  }
};

}  // namespace fns
