// The fast path. A simple pattern has no construct whose reading depends on
// the byte tested, and its brace groups are flat, so it stands for the few
// plain patterns spelled out by choosing one alternative per group: the
// pattern matches when one of them does. Each is matched without being
// copied, as a chain of pieces of the original, by the classic one-restart
// glob walk: on a mismatch only the last '*' passed moves on by one byte,
// which is exact here because every token other than '*' consumes exactly one
// byte. The tokens after the last '*' have a fixed width and are compared
// with the string's end directly, so '*.c' costs a few comparisons whatever
// the name's length.
//
// Two rules of the matcher shape the walk. A '*' never tries the empty rest
// at the string's end: a run of two or more stars that ends the pattern needs
// at least one byte, while one star there matches anything; a run followed by
// more pattern acts as one star. And a group's alternatives must not be
// empty, since an empty one would put a star before the group's '{' at the
// pattern's end only once spelled out.
#include "pattern/simple_match.h"

#include <cstddef>
#include <cstring>

#include "pattern/bracket_set.h"

namespace fns {
namespace {

constexpr int max_groups = 8;
constexpr int max_alternatives = 32;
constexpr long max_spellings = 32;

// A stretch of pattern text made of whole tokens.
struct segment {
  const unsigned char *begin = nullptr;
  const unsigned char *end = nullptr;
  const unsigned char *last_star = nullptr;  // the last '*' token in it, or null
  std::size_t tokens = 0;                     // tokens other than '*'
  std::size_t tokens_after_star = 0;          // of those, the ones after last_star
};

struct plan {
  segment pieces[max_groups + 1];  // the text around and between the groups
  segment alternatives[max_alternatives];
  int first_alternative[max_groups] = {};
  int alternative_count[max_groups] = {};
  int groups = 0;
};

void start(segment &s, const unsigned char *at) {
  s = segment{};
  s.begin = at;
}

void count_token(segment &s) {
  ++s.tokens;
  ++s.tokens_after_star;
}

// The ']' that closes the set opening at open, or null when the set is
// unclosed or its extent could depend on the byte tested: that happens when
// its ']' could be taken as a range's upper bound, i.e. follows a '-' that is
// not the set's first member.
const unsigned char *simple_set_end(const unsigned char *open) {
  const unsigned char *close = open + 1;
  while (*close != ']') {
    if (*close == '\0') return nullptr;
    ++close;
  }
  if (close - 1 > open + 1 && close[-1] == '-') return nullptr;
  return close;
}

// Splits the pattern into pieces and alternatives; false when it is not simple.
bool make_plan(const unsigned char *pattern, plan &out) {
  segment *current = &out.pieces[0];
  start(*current, pattern);
  bool in_group = false;
  int alternatives = 0;
  long spellings = 1;
  const unsigned char *p = pattern;
  for (; *p != '\0'; ++p) {
    const unsigned char c = *p;
    if (c == '[') {
      p = simple_set_end(p);
      if (p == nullptr) return false;
      count_token(*current);
    } else if (c == '*') {
      current->last_star = p;
      current->tokens_after_star = 0;
    } else if (c == '{') {
      if (in_group || out.groups == max_groups || alternatives == max_alternatives) return false;
      current->end = p;
      in_group = true;
      out.first_alternative[out.groups] = alternatives;
      out.alternative_count[out.groups] = 1;
      current = &out.alternatives[alternatives++];
      start(*current, p + 1);
    } else if (in_group && (c == ',' || c == '}')) {
      if (current->begin == p) return false;  // an empty alternative
      current->end = p;
      if (c == ',') {
        if (alternatives == max_alternatives) return false;
        ++out.alternative_count[out.groups];
        current = &out.alternatives[alternatives++];
      } else {
        spellings *= out.alternative_count[out.groups];
        if (spellings > max_spellings) return false;
        in_group = false;
        current = &out.pieces[++out.groups];
      }
      start(*current, p + 1);
    } else {
      count_token(*current);
    }
  }
  if (in_group) return false;
  current->end = p;
  return true;
}

// One spelled-out pattern: the non-empty segments, in order.
struct chain {
  const segment *parts[2 * max_groups + 1];
  int count = 0;
};

// A place in a chain; count as segment index means the chain's end.
struct place {
  int k;
  const unsigned char *p;
};

class chain_walk {
 public:
  chain_walk(const chain &c, const unsigned char *string, std::size_t length)
      : chain_(c), string_(string), length_(length) {}

  int run();

 private:
  bool at_end(const place &at) const { return at.k == chain_.count; }

  // Moves to `to` inside segment at.k, stepping into the next segment at its end.
  void move(place &at, const unsigned char *to) const {
    at.p = to;
    if (to == chain_.parts[at.k]->end) {
      ++at.k;
      if (at.k < chain_.count) at.p = chain_.parts[at.k]->begin;
    }
  }

  // Tests the one-byte token at `at` against s and moves past it.
  bool step(place &at, unsigned char s) const {
    const unsigned char c = *at.p;
    if (c == '[') {
      text_cursor members{at.p + 1};
      if (read_bracket_set(members, s) != set_hit) return false;
      move(at, members.p);
      return true;
    }
    if (c != '?' && c != s) return false;
    move(at, at.p + 1);
    return true;
  }

  int tail_matches(place at, std::size_t width) const;

  const chain &chain_;
  const unsigned char *string_;
  std::size_t length_;
};

// The tokens from `at` to the chain's end, `width` of them, against the
// string's last bytes.
int chain_walk::tail_matches(place at, std::size_t width) const {
  for (std::size_t i = length_ - width; i < length_; ++i)
    if (!step(at, string_[i])) return 0;
  return 1;
}

int chain_walk::run() {
  // The last '*' of the chain, and the width of what follows it.
  int star_segment = -1;
  std::size_t width = 0;
  for (int k = chain_.count - 1; k >= 0; --k) {
    if (chain_.parts[k]->last_star != nullptr) {
      star_segment = k;
      width += chain_.parts[k]->tokens_after_star;
      break;
    }
    width += chain_.parts[k]->tokens;
  }
  if (star_segment < 0) {  // no '*': a fixed width pattern
    if (width != length_) return 0;
    return tail_matches(place{0, chain_.parts[0]->begin}, width);
  }
  const unsigned char *last_star = chain_.parts[star_segment]->last_star;

  place at{0, chain_.parts[0]->begin};
  std::size_t i = 0;
  place restart{-1, nullptr};
  std::size_t restart_i = 0;
  for (;;) {
    if (*at.p == '*') {
      bool last = false;
      int run = 0;
      while (!at_end(at) && *at.p == '*') {
        if (at.k == star_segment && at.p == last_star) last = true;
        ++run;
        move(at, at.p + 1);
      }
      if (last) {
        if (at_end(at)) return run == 1 || i < length_ ? 1 : 0;
        return length_ - i >= width ? tail_matches(at, width) : 0;
      }
      restart = at;
      restart_i = i;
      continue;
    }
    // Before the last '*' the chain never ends, so at.p is a token here.
    if (i < length_ && step(at, string_[i])) {
      ++i;
      continue;
    }
    if (restart.k < 0 || ++restart_i >= length_) return 0;
    at = restart;
    i = restart_i;
  }
}

}  // namespace

int simple_match(const unsigned char *string, const unsigned char *pattern) {
  plan p;
  if (!make_plan(pattern, p)) return not_simple;
  const std::size_t length = std::strlen(reinterpret_cast<const char *>(string));

  int choice[max_groups] = {};
  for (;;) {
    chain c;
    for (int g = 0; g <= p.groups; ++g) {
      if (p.pieces[g].begin != p.pieces[g].end) c.parts[c.count++] = &p.pieces[g];
      if (g == p.groups) break;
      c.parts[c.count++] = &p.alternatives[p.first_alternative[g] + choice[g]];
    }
    if (c.count == 0) {
      if (length == 0) return 1;
    } else if (chain_walk{c, string, length}.run() == 1) {
      return 1;
    }
    // The next spelling, the last group's choice moving fastest.
    int g = p.groups - 1;
    while (g >= 0 && ++choice[g] == p.alternative_count[g]) choice[g--] = 0;
    if (g < 0) return 0;
  }
}

}  // namespace fns
