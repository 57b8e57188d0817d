// Executing a compiled pattern (compiled_pattern.h) against a name.
//
// Up to the first '*' or group the walk is one path, and its result is the
// answer as it is, -1 from an unclosed set or group included. From there on,
// inside a branch, any result other than 0 is the answer 1, so the rest is
// reachability: is a state reachable that ends the search? The states alive
// at one name position are a bitset; steps that consume no byte go to higher
// state numbers, so one pass in increasing order takes each state once, and
// steps that consume the byte fill the bitset of the next position. Only two
// bitsets are alive at once and nothing recurses.
//
// Work of one call: at most (n + 1) passes, n the name's length, each over
// the words of the bitset that hold a state and over the edges of the states
// alive: O((n + 1) * (S / 32 + E)), S states and E edges (a group's
// alternatives; a set's outcome is one lookup by the byte's class). S is at most m + 1 + K (m
// the pattern's length, K = extra_state_budget), E at most S times the
// largest group. Stack: two bitsets of inline_states bits (about 1 KiB);
// beyond that number of states, which only a pattern longer than
// inline_length can have, the bitsets come from malloc.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module/pattern/compiled_pattern.h"
#include "module/memory/heap_array.h"

namespace fns {
namespace {

constexpr std::size_t inline_words = (inline_states + 31) / 32;

bool bitmap_has(const uint32_t *bits, unsigned char s) { return ((bits[s >> 5U] >> (s & 31U)) & 1U) != 0; }

// The outcome of a set whose end depends on the byte, kept by class or by runs.
uint32_t stretched_outcome(const compiled_pattern &program, const program_state &st, unsigned char s) {
  const uint32_t *extra = program.extra() + st.extra;
  return st.kind == state_set_runs ? extra[program.byte_class[s]] : bounded_outcome(extra, st.next, s);
}

// The two bitsets of states, for this name position and the next, with the
// range of words that may hold a state in each.
struct layers {
  uint32_t *now;
  uint32_t *next;
  std::size_t now_low;
  std::size_t now_high;
  std::size_t next_low;
  std::size_t next_high;

  // A state at this position: it is above the one being taken.
  void add_now(uint32_t id) {
    now[id >> 5U] |= 1U << (id & 31U);
    if ((id >> 5U) >= now_high) now_high = (id >> 5U) + 1;
  }
  void add_next(uint32_t id) {
    const std::size_t w = id >> 5U;
    next[w] |= 1U << (id & 31U);
    if (w < next_low) next_low = w;
    if (w >= next_high) next_high = w + 1;
  }
};

// One state against byte s; true when it ends the search
// with a match.
inline bool step(const compiled_pattern &program, layers &l, uint32_t id, unsigned char s) {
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
    case state_set_runs:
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

// From state `from` at position i of string: 1 or 0.
// l's bitsets are clear; l.now gets the state `from` and its range here.
int search(const compiled_pattern &program, layers l, const unsigned char *string, std::size_t i, uint32_t from) {
  l.now_low = from >> 5U;
  l.now_high = l.now_low + 1;
  l.now[from >> 5U] |= 1U << (from & 31U);
  for (;; ++i) {
    const unsigned char s = string[i];
    l.next_low = SIZE_MAX;
    l.next_high = 0;
    for (std::size_t w = l.now_low; w < l.now_high; ++w) {
      while (l.now[w] != 0) {
        const uint32_t word = l.now[w];
        l.now[w] = word & (word - 1);
        const auto id = static_cast<uint32_t>(w * 32 + static_cast<unsigned>(__builtin_ctz(word)));
        if (step(program, l, id, s)) return 1;
      }
    }
    if (l.next_high == 0) return 0;  // also at the name's end, where nothing consumes
    uint32_t *swap = l.now;
    l.now = l.next;
    l.next = swap;
    l.now_low = l.next_low;
    l.now_high = l.next_high;
  }
}

int search_from(const compiled_pattern &program, const unsigned char *string, std::size_t i, uint32_t from) {
  const std::size_t words = (std::size_t{program.state_count} + 31) / 32;
  if (words <= inline_words) {
    uint32_t bits[2][inline_words];
    std::memset(bits[0], 0, words * sizeof(uint32_t));
    std::memset(bits[1], 0, words * sizeof(uint32_t));
    return search(program, layers{bits[0], bits[1], 0, 0, 0, 0}, string, i, from);
  }
  heap_array<uint32_t> now;
  heap_array<uint32_t> next;
  if (!now.assign(words, 0) || !next.assign(words, 0)) return 0;  // a failure to look is no match
  return search(program, layers{now.data(), next.data(), 0, 0, 0, 0}, string, i, from);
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
      case state_set_runs:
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
