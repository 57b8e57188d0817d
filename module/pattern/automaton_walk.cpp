// Executing a compiled pattern (compiled_pattern.h) against a name.
//
// Up to the first '*' or group the walk is one path, and its result is the
// answer as it is, -1 from an unclosed set or group included. From there on,
// inside a branch, any result other than 0 is the answer 1, so the rest is
// reachability: is a state reachable that ends the search? The states alive
// at one name position are a bitset; steps that consume no byte go to higher
// state numbers, so one pass in increasing order takes each state once, and
// steps that consume the byte fill the bitset of the next position. Nothing
// recurses.
//
// A star alive at a byte before the name's end stays alive to the end, and
// so does all its branches reach; such lasting states are taken once (search
// below), and at later bytes only those that consume are looked at again, by
// the byte's list. Patterns made of stars and groups then cost little more
// than one pass; what is alive only for a while is taken at every byte.
//
// Work of one call: at most (n + 1) passes, n the name's length, each over
// the words of the bitset that hold a state and over the edges of the states
// alive: O((n + 1) * (S / 32 + E)), S states and E edges (a group's
// alternatives; a set's outcome is a few lookups by the byte). S is at
// most m + 1 + K (m the pattern's length, K = extra_state_budget), E at most
// S times the largest group; each lasting state is taken once in all. Stack:
// four bitsets of inline_states bits and 16-bit list links, one a state, with
// 257 list heads (about 3.7 KiB); beyond that number of states, which only a
// pattern longer than inline_length can have, they come from malloc.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module/pattern/compiled_pattern.h"
#include "module/memory/heap_array.h"

namespace fns {
namespace {

constexpr std::size_t inline_words = (inline_states + 31) / 32;
static_assert(inline_words * 32 < UINT16_MAX, "inline lists hold a state in 16 bits");

bool bitmap_has(const uint32_t *bits, unsigned char s) { return ((bits[s >> 5U] >> (s & 31U)) & 1U) != 0; }

// The outcome of a set whose end depends on the byte, kept by a shared table or by runs.
uint32_t stretched_outcome(const compiled_pattern &program, const program_state &st, unsigned char s) {
  return st.kind == state_set_tree ? tree_outcome(program, st, s)
                                   : bounded_outcome(program.extra() + st.extra, st.next, s);
}

// The bitsets of states, for this name position and the next, with the
// range of words that may hold a state in each, and what stays alive.
template <class Link>
struct layers {
  uint32_t *now;
  uint32_t *next;
  std::size_t now_low;
  std::size_t now_high;
  std::size_t next_low;
  std::size_t next_high;
  uint32_t *lasting;   // states known to stay alive up to the name's end
  uint32_t *expanded;  // lasting states whose branches and lists are made
  Link *link;  // lists of lasting states that consume: by byte, sets last
  Link *head;  // 257 heads; the most a Link holds ends a list
  using link_type = Link;
  static constexpr Link no_link = static_cast<Link>(~Link{0});

  // The word of `now` being taken, held here rather than in `now`, and
  // where it belongs; SIZE_MAX when none is.
  std::size_t word_at;
  uint32_t word;

  // A state at this position: it is above the one being taken.
  void add_now(uint32_t id) {
    const std::size_t w = id >> 5U;
    const uint32_t bit = 1U << (id & 31U);
    if (w == word_at) {
      word |= bit;
      return;
    }
    now[w] |= bit;
    if (w >= now_high) now_high = w + 1;
  }
  void add_next(uint32_t id) {
    const std::size_t w = id >> 5U;
    next[w] |= 1U << (id & 31U);
    if (w < next_low) next_low = w;
    if (w >= next_high) next_high = w + 1;
  }
};

constexpr unsigned set_list = 256;


void put(uint32_t *bits, uint32_t id) { bits[id >> 5U] |= 1U << (id & 31U); }

// One state against byte s; true when it ends the search
// with a match.
template <class Layers>
inline bool step(const compiled_pattern &program, Layers &l, uint32_t id, unsigned char s) {
  const program_state &st = program.states()[id];
  const uint32_t *extra = program.extra();
  switch (st.kind) {
    case state_byte:
      if (s == st.byte) l.add_next(st.next);
      return false;
    case state_any:
      if (s != '\0') l.add_next(st.next);
      return false;
    case state_star:
      if (s != '\0') {
        l.add_now(st.next);
        l.add_next(id);
      }
      return false;
    case state_group:
      for (uint32_t k = 0; k < st.next; ++k) l.add_now(extra[st.extra + k]);
      return false;
    case state_set:
      if (s == '\0') return st.byte != 0;
      if (bitmap_has(extra + st.extra, s)) l.add_next(st.next);
      return false;
    case state_set_tree:
    case state_set_bounds: {
      const uint32_t o = stretched_outcome(program, st, s);
      if (o == run_unclosed) return true;
      if (o != run_miss) l.add_next(o);
      return false;
    }
    case state_end:
      return s == '\0';
    case state_star_last:
    case state_unclosed:
    default:
      return true;
  }
}

// A set against byte s (not the name's end); true when it ends the search.
template <class Layers>
inline bool set_step(const compiled_pattern &program, Layers &l, const program_state &st, unsigned char s) {
  if (st.kind == state_set) {
    if (bitmap_has(program.extra() + st.extra, s)) l.add_next(st.next);
    return false;
  }
  const uint32_t o = stretched_outcome(program, st, s);
  if (o == run_unclosed) return true;
  if (o != run_miss) l.add_next(o);
  return false;
}

// A state that stays alive to the name's end, met for the first time at a
// byte s other than the end: its branches stay alive with it, a '?' keeps
// its next alive from the next byte on, and one that consumes by byte or
// set joins the lists taken at every later byte. True when it ends the
// search.
template <class Layers>
inline bool make_lasting(const compiled_pattern &program, Layers &l, uint32_t id, unsigned char s) {
  const program_state &st = program.states()[id];
  const uint32_t *extra = program.extra();
  put(l.expanded, id);
  switch (st.kind) {
    case state_group:
      for (uint32_t k = 0; k < st.next; ++k) {
        l.add_now(extra[st.extra + k]);
        put(l.lasting, extra[st.extra + k]);
      }
      return false;
    case state_star:
      l.add_now(st.next);
      put(l.lasting, st.next);
      return false;
    case state_any:
      l.add_next(st.next);
      put(l.lasting, st.next);
      return false;
    case state_byte:
      l.link[id] = l.head[st.byte];
      l.head[st.byte] = static_cast<typename Layers::link_type>(id);
      if (s == st.byte) l.add_next(st.next);
      return false;
    case state_set:
    case state_set_tree:
    case state_set_bounds:
      l.link[id] = l.head[set_list];
      l.head[set_list] = static_cast<typename Layers::link_type>(id);
      return set_step(program, l, st, s);
    case state_end:
      return false;
    case state_star_last:
    case state_unclosed:
    default:
      return true;
  }
}

// One state against byte s, not the name's end: 1 when it ends the search
// with a match, 2 when it was a star, now taken as lasting, 0 otherwise.
template <class Layers>
inline int step_before_end(const compiled_pattern &program, Layers &l, uint32_t id, unsigned char s) {
  const program_state &st = program.states()[id];
  const uint32_t *extra = program.extra();
  switch (st.kind) {
    case state_byte:
      if (s == st.byte) l.add_next(st.next);
      return 0;
    case state_any:
      l.add_next(st.next);
      return 0;
    case state_star:
      return make_lasting(program, l, id, s) ? 1 : 2;
    case state_group:
      for (uint32_t k = 0; k < st.next; ++k) l.add_now(extra[st.extra + k]);
      return 0;
    case state_set:
    case state_set_tree:
    case state_set_bounds:
      return set_step(program, l, st, s) ? 1 : 0;
    case state_end:
      return 0;
    case state_star_last:
    case state_unclosed:
    default:
      return 1;
  }
}

// The name's end: nothing consumes and a star tries nothing, so the states
// alive here are the ones reached by the last byte, the lasting stars, and
// the next of each lasting '?'. Then whether one of them, or a branch, ends
// the search.
template <class Layers>
bool at_name_end(const compiled_pattern &program, Layers &l, std::size_t words) {
  const program_state *states = program.states();
  for (std::size_t w = 0; w < words; ++w) {
    for (uint32_t word = l.expanded[w]; word != 0; word &= word - 1) {
      const auto id = static_cast<uint32_t>(w * 32 + static_cast<unsigned>(__builtin_ctz(word)));
      if (states[id].kind == state_star) l.add_now(id);
      else if (states[id].kind == state_any) l.add_now(states[id].next);
    }
  }
  l.now_low = 0;
  for (std::size_t w = l.now_low; w < l.now_high; ++w) {
    while (l.now[w] != 0) {
      const uint32_t word = l.now[w];
      l.now[w] = word & (word - 1);
      const auto id = static_cast<uint32_t>(w * 32 + static_cast<unsigned>(__builtin_ctz(word)));
      if (step(program, l, id, '\0')) return true;
    }
  }
  return false;
}

// From state `from` at position i of string: 1 or 0.
// l's bitsets are clear and its heads no_link.
//
// A star alive before the name's end stays alive to it (it takes every
// byte), and so does everything its branches reach without consuming, and
// the next of a '?' among them one byte on. Such lasting states are taken
// once, when first met; afterwards only those that consume by byte (listed
// by their byte, so only the ones the byte takes are looked at) and sets
// are taken again at each byte. Each byte then costs the states alive
// only for a while, plus the lasting ones that consume it.
// One function on purpose: the walk's state stays in registers across the
// byte loop, which splitting it would spill.
template <class Layers>
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int search(const compiled_pattern &program, Layers l, const unsigned char *string, std::size_t i, uint32_t from,
           std::size_t words) {
  const program_state *states = program.states();
  l.now_low = from >> 5U;
  l.now_high = l.now_low + 1;
  put(l.now, from);
  bool lasting = false;
  for (;; ++i) {
    const unsigned char s = string[i];
    l.next_low = SIZE_MAX;
    l.next_high = 0;
    if (s == '\0') return at_name_end(program, l, words) ? 1 : 0;
    for (auto k = l.head[s]; k != Layers::no_link; k = l.link[k]) l.add_next(states[k].next);
    for (auto k = l.head[set_list]; k != Layers::no_link; k = l.link[k])
      if (set_step(program, l, states[k], s)) return 1;
    for (std::size_t w = l.now_low; w < l.now_high; ++w) {
      // States already taken as lasting are left out a word at a time; the
      // two words change only when a state is taken as lasting.
      l.word_at = w;
      l.word = l.now[w];
      l.now[w] = 0;
      uint32_t taken = l.expanded[w];
      uint32_t kept = l.lasting[w];
      for (;;) {
        const uint32_t word = l.word & ~taken;
        if (word == 0) break;
        const uint32_t bit = word & (0U - word);
        l.word = word ^ bit;
        const auto id = static_cast<uint32_t>(w * 32 + static_cast<unsigned>(__builtin_ctz(word)));
        const int r = (kept & bit) != 0 ? (make_lasting(program, l, id, s) ? 1 : 2) : step_before_end(program, l, id, s);
        if (r == 1) return 1;
        if (r == 2) {
          lasting = true;
          taken = l.expanded[w];
          kept = l.lasting[w];
        }
      }
      l.word_at = SIZE_MAX;
    }
    if (l.next_high == 0 && !lasting) return 0;
    uint32_t *swap = l.now;
    l.now = l.next;
    l.next = swap;
    l.now_low = l.next_high == 0 ? 0 : l.next_low;
    l.now_high = l.next_high;
  }
}

int search_from(const compiled_pattern &program, const unsigned char *string, std::size_t i, uint32_t from) {
  const std::size_t words = (std::size_t{program.state_count} + 31) / 32;
  if (words <= inline_words) {
    uint32_t bits[4][inline_words];
    // A list is read from its head, and heads start empty: each link is
    // written before it is read, so it is left unset here.
    uint16_t link[inline_words * 32];
    uint16_t head[257];
    for (auto &set : bits) std::memset(set, 0, words * sizeof(uint32_t));
    std::memset(head, 0xFF, sizeof head);
    // cppcheck-suppress legacyUninitvar
    return search(program, layers<uint16_t>{bits[0], bits[1], 0, 0, 0, 0, bits[2], bits[3], link, head, SIZE_MAX, 0}, string, i,
                  from, words);
  }
  heap_array<uint32_t> bits;
  heap_array<uint32_t> link;
  heap_array<uint32_t> head;
  if (!bits.assign(4 * words, 0) || !link.assign(words * 32, 0) || !head.assign(257, UINT32_MAX))
    return 0;  // a failure to look is no match
  uint32_t *b = bits.data();
  return search(program, layers<uint32_t>{b, b + words, 0, 0, 0, 0, b + 2 * words, b + 3 * words, link.data(),
                                          head.data(), SIZE_MAX, 0},
                string, i, from, words);
}

}  // namespace

int automaton_walk(const compiled_pattern &program, const unsigned char *string) {
  const program_state *states = program.states();
  const uint32_t *extra = program.extra();
  uint32_t id = program.start;
  for (std::size_t i = 0;; ++i) {
    const program_state &st = states[id];
    const unsigned char s = string[i];
    switch (st.kind) {
      case state_end:
        return s == '\0' ? 1 : 0;
      case state_byte:
        if (s != st.byte) return 0;
        break;
      case state_any:
        if (s == '\0') return 0;
        break;
      case state_set:
        if (s == '\0') return st.byte != 0 ? -1 : 0;
        if (!bitmap_has(extra + st.extra, s)) return 0;
        break;
      case state_set_tree:
      case state_set_bounds: {
        const uint32_t o = stretched_outcome(program, st, s);
        if (o == run_miss) return 0;
        if (o == run_unclosed) return -1;
        id = o;
        continue;
      }
      case state_star_last:
        return 1;
      case state_star:
      case state_group:
        return search_from(program, string, i, id);
      case state_unclosed:
      default:
        return -1;
    }
    id = st.next;
  }
}

}  // namespace fns
