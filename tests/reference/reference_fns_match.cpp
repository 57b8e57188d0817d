// The plain matcher, written as a direct rendering of the matching rules: it
// walks string and pattern together, recursing for '*' and handing brace
// groups to execbrc. Kept as the oracle for the fast matcher.
#include "tests/reference/reference_match.h"

namespace fns_reference {
namespace {

// Above every byte, so that a '-' right after '[' never forms a range.
constexpr int no_lower_bound = 32767;

enum set_result { set_miss = 0, set_hit = 1, set_unclosed = -1 };

// Reads a bracket set whose members start at *p, testing byte s. On a hit,
// *p is left after the set's ']'. A taken range consumes its upper bound, even
// a ']', so the extent of the set depends on the byte tested.
set_result bracket_set(const unsigned char *&p, unsigned char s) {
  int hits = 0;
  int lower = no_lower_bound;
  for (;;) {
    unsigned char m = *p++;
    if (m == '\0') return set_unclosed;
    if (m == ']') return hits > 0 ? set_hit : set_miss;
    if (m == '-') {
      if (lower <= s) {
        unsigned char upper = *p;
        if (upper == '\0') return set_unclosed;
        ++p;
        if (s <= upper) ++hits;
      }
      continue;  // a range leaves the lower bound as it was
    }
    lower = m;
    if (m == s) ++hits;
  }
}

int match_from(const unsigned char *s, const unsigned char *p) {
  for (;;) {
    const unsigned char sc = *s;
    const unsigned char pc = *p;
    if (pc == '\0') return sc == '\0' ? 1 : 0;
    if (pc == '{') return execbrc(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(s));
    ++p;
    switch (pc) {
      case '[': {
        set_result r = bracket_set(p, sc);
        if (r != set_hit) return r;
        break;
      }
      case '*':
        if (*p == '\0') return 1;
        // The empty rest at the string's end is never tried.
        for (; *s != '\0'; ++s)
          if (match_from(s, p) != 0) return 1;
        return 0;
      case '?':
        if (sc == '\0') return 0;
        break;
      default:
        if (pc != sc) return 0;
        break;
    }
    ++s;
  }
}

}  // namespace

int fns_match(const char *string, const char *pattern) {
  return match_from(reinterpret_cast<const unsigned char *>(string),
                    reinterpret_cast<const unsigned char *>(pattern));
}

}  // namespace fns_reference
