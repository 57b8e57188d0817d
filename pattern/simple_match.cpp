// Flat brace groups, spelled out. When every bracket set has a fixed extent
// and the groups are flat, with non-empty alternatives, the pattern stands for
// the few plain patterns made by choosing one alternative per group, and it
// matches when one of them does. Each spelling is written into a buffer on
// the stack and given to the plain walk.
//
// Empty alternatives are left to the general walk because spelling them out
// is not exact: in 'a*{,}' the star meets the '{' with the pattern not yet at
// its end, so it never tries the empty rest, while the spelling 'a*' would.
#include "pattern/simple_match.h"

#include <cstddef>
#include <cstring>

#include "pattern/group_layout.h"
#include "pattern/pattern_form.h"
#include "pattern/plain_match.h"

namespace fns {
namespace {

struct group {
  const unsigned char *open;   // its '{'
  const unsigned char *close;  // its '}'
  const unsigned char *begin;  // the chosen alternative
  const unsigned char *end;    // the ',' or '}' after it
};

// The ',' or '}' that ends the alternative starting at p.
const unsigned char *alternative_end(const unsigned char *p) {
  for (;; ++p) {
    if (*p == ',' || *p == '}') return p;
    if (*p == '[') p = fixed_set_end(p);
  }
}

// Writes the spelling that the groups' current choices make.
void spell(const unsigned char *pattern, const group *groups, int count, unsigned char *out) {
  const unsigned char *from = pattern;
  for (int g = 0; g < count; ++g) {
    const auto before = static_cast<std::size_t>(groups[g].open - from);
    std::memcpy(out, from, before);
    out += before;
    const auto chosen = static_cast<std::size_t>(groups[g].end - groups[g].begin);
    std::memcpy(out, groups[g].begin, chosen);
    out += chosen;
    from = groups[g].close + 1;
  }
  std::strcpy(reinterpret_cast<char *>(out), reinterpret_cast<const char *>(from));
}

}  // namespace

int simple_match(const unsigned char *string, const unsigned char *pattern) {
  if (std::strlen(reinterpret_cast<const char *>(pattern)) > inline_length) return not_simple;

  // The groups, each starting on its first alternative.
  group groups[flat_max_groups];
  int count = 0;
  for (const unsigned char *p = pattern; *p != '\0'; ++p) {
    if (*p == '[') {
      p = fixed_set_end(p);
    } else if (*p == '{') {
      group &g = groups[count++];
      g.open = p;
      g.begin = p + 1;
      g.end = alternative_end(g.begin);
      g.close = g.end;
      while (*g.close != '}') g.close = alternative_end(g.close + 1);
      p = g.close;
    }
  }

  unsigned char spelling[inline_length + 1];
  for (;;) {
    spell(pattern, groups, count, spelling);
    if (plain_match(string, spelling) == 1) return 1;
    // The next choice, the last group moving fastest.
    int g = count - 1;
    for (; g >= 0; --g) {
      if (*groups[g].end == ',') {
        groups[g].begin = groups[g].end + 1;
        groups[g].end = alternative_end(groups[g].begin);
        break;
      }
      groups[g].begin = groups[g].open + 1;
      groups[g].end = alternative_end(groups[g].begin);
    }
    if (g < 0) return 0;
  }
}

}  // namespace fns
