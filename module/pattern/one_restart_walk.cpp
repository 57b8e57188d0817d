// The classic one-restart glob walk, exact here because every token other
// than '*' consumes exactly one byte: on a mismatch only the last '*' passed
// moves on by one byte; what earlier stars could try instead is covered by it.
//
// Two rules of the matcher shape the walk. A '*' never tries the empty rest
// at the string's end: a run of two or more stars that ends the pattern needs
// at least one byte, while one star there matches anything; a run followed by
// more pattern acts as one star, since that rest needs a byte anyway. And the
// tokens after the last '*' have a fixed width, so they are compared with the
// string's end directly: '*.c' costs a few comparisons whatever the name's
// length.
#include "module/pattern/one_restart_walk.h"

#include <cstddef>
#include <cstring>

#include "module/pattern/bracket_set.h"

namespace fns {
namespace {

// Tests the one-byte token at *p against s, moving p past it on a hit.
inline bool token_hits(const unsigned char *&p, unsigned char s) {
  const unsigned char c = *p;
  if (c == '[') {
    text_cursor members{p + 1};
    if (read_bracket_set(members, s) != set_hit) return false;
    p = members.p;
    return true;
  }
  if (c == '?' ? s == '\0' : c != s) return false;
  ++p;
  return true;
}

// The number of tokens from p to the pattern's end, or -1 when a '*' comes
// first (or a set of no fixed extent, which a plain pattern never holds: the
// restart walk then takes it token by token, as it takes what follows a star).
std::ptrdiff_t width_to_end(const unsigned char *p) {
  std::ptrdiff_t width = 0;
  for (; *p != '\0'; ++p, ++width) {
    if (*p == '*') return -1;
    if (*p == '[' && (p = fixed_set_end(p)) == nullptr) return -1;
  }
  return width;
}

// The fixed-width rest from p against the last `width` bytes of the string.
int tail_matches(const unsigned char *p, const unsigned char *tail) {
  for (; *p != '\0'; ++tail)
    if (!token_hits(p, *tail)) return 0;
  return 1;
}

// A star run met at p with the string at s: 1 or 0 when that settles the
// match, -1 when the rest after the run, left at p, must be walked with this
// run as the restart point.
int star_run(const unsigned char *&p, const unsigned char *s) {
  std::size_t run = 0;
  while (*p == '*') {
    ++p;
    ++run;
  }
  if (*p == '\0') return run == 1 || *s != '\0' ? 1 : 0;
  if (*s == '\0') return 0;
  const std::ptrdiff_t width = width_to_end(p);
  if (width < 0) return -1;
  const std::size_t left = std::strlen(reinterpret_cast<const char *>(s));
  if (left < static_cast<std::size_t>(width)) return 0;
  return tail_matches(p, s + left - width);
}

}  // namespace

int one_restart_walk(const unsigned char *s, const unsigned char *p) {
  const unsigned char *restart_p = nullptr;  // just after the last star run
  const unsigned char *restart_s = nullptr;  // where that run's rest was last tried
  for (;;) {
    if (*p == '*') {
      const int settled = star_run(p, s);
      if (settled >= 0) return settled;
      restart_p = p;
      restart_s = s;
      continue;
    }
    if (*p == '\0') {
      if (*s == '\0') return 1;
    } else if (token_hits(p, *s)) {
      ++s;
      continue;
    }
    // A mismatch: the last star's rest is tried one byte further on, never at
    // the string's end.
    if (restart_p == nullptr || *++restart_s == '\0') return 0;
    p = restart_p;
    s = restart_s;
  }
}

}  // namespace fns
