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
// alternatives, a set's runs, by binary search). S is at most m + 1 + K (m
// the pattern's length, K = extra_state_budget), E at most S times the
// largest group. Stack: two bitsets of inline_states bits (about 1 KiB);
// beyond that number of states, which only a pattern longer than
// inline_length can have, the bitsets come from malloc.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pattern/compiled_pattern.h"
#include "memory/heap_array.h"

namespace fns {
namespace {

constexpr std::size_t inline_words = (inline_states + 31) / 32;

bool bitmap_has(const uint32_t *bits, unsigned char s) { return ((bits[s >> 5U] >> (s & 31U)) & 1U) != 0; }

// The outcome of a set for byte s: the run whose first byte is the last at
// or below s.
uint32_t run_outcome(const uint32_t *runs, uint32_t count, unsigned char s) {
  uint32_t low = 0;
  uint32_t high = count;  // runs[0] starts at byte 0
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    if (runs[2 * std::size_t{middle}] <= s)
      low = middle;
    else
      high = middle;
  }
  return runs[2 * std::size_t{low} + 1];
}

class layered_run {
 public:
  layered_run(const compiled_pattern &program, uint32_t *now, uint32_t *next)
      : states_(program.states()), extra_(program.extra()), now_(now), next_(next) {}

  // From state `from` at position i of string: 1 or 0.
  int search(const unsigned char *string, std::size_t i, uint32_t from) {
    std::size_t low = from >> 5U;
    now_high_ = low + 1;
    now_[low] |= 1U << (from & 31U);
    for (;; ++i) {
      const unsigned char s = string[i];
      next_low_ = SIZE_MAX;
      next_high_ = 0;
      for (std::size_t w = low; w < now_high_; ++w) {
        while (now_[w] != 0) {
          const uint32_t word = now_[w];
          now_[w] = word & (word - 1);
          const auto id = static_cast<uint32_t>(w * 32 + static_cast<unsigned>(__builtin_ctz(word)));
          if (step(id, s)) return 1;
        }
      }
      if (next_high_ == 0) return 0;  // also at the name's end, where nothing consumes
      uint32_t *swap = now_;
      now_ = next_;
      next_ = swap;
      low = next_low_;
      now_high_ = next_high_;
    }
  }

 private:
  // Adds a state at this position; it is above the one being taken.
  void add_now(uint32_t id) {
    now_[id >> 5U] |= 1U << (id & 31U);
    if ((id >> 5U) >= now_high_) now_high_ = (id >> 5U) + 1;
  }
  void add_next(uint32_t id) {
    const std::size_t w = id >> 5U;
    next_[w] |= 1U << (id & 31U);
    if (w < next_low_) next_low_ = w;
    if (w >= next_high_) next_high_ = w + 1;
  }

  // One state against byte s; true when it ends the search with a match.
  bool step(uint32_t id, unsigned char s) {
    const program_state &st = states_[id];
    switch (st.kind) {
      case state_end:
        return s == '\0';
      case state_byte:
        if (s == st.byte) add_next(st.next);
        return false;
      case state_any:
        if (s != '\0') add_next(st.next);
        return false;
      case state_star:
        if (s != '\0') {
          add_now(st.next);
          add_next(id);
        }
        return false;
      case state_group:
        for (uint32_t k = 0; k < st.next; ++k) add_now(extra_[st.extra + k]);
        return false;
      case state_set:
        if (s == '\0') return st.byte != 0;
        if (bitmap_has(extra_ + st.extra, s)) add_next(st.next);
        return false;
      case state_set_runs: {
        const uint32_t o = run_outcome(extra_ + st.extra, st.next, s);
        if (o == run_unclosed) return true;
        if (o != run_miss) add_next(o);
        return false;
      }
      case state_star_last:
      case state_unclosed:
      default:
        return true;
    }
  }

  const program_state *states_;
  const uint32_t *extra_;
  uint32_t *now_;
  uint32_t *next_;
  std::size_t now_high_ = 0;
  std::size_t next_low_ = 0;
  std::size_t next_high_ = 0;
};

int search_from(const compiled_pattern &program, const unsigned char *string, std::size_t i, uint32_t from) {
  const std::size_t words = (std::size_t{program.state_count} + 31) / 32;
  if (words <= inline_words) {
    uint32_t bits[2][inline_words];
    std::memset(bits[0], 0, words * sizeof(uint32_t));
    std::memset(bits[1], 0, words * sizeof(uint32_t));
    layered_run run{program, bits[0], bits[1]};
    return run.search(string, i, from);
  }
  heap_array<uint32_t> now;
  heap_array<uint32_t> next;
  if (!now.assign(words, 0) || !next.assign(words, 0)) return 0;  // a failure to look is no match
  layered_run run{program, now.data(), next.data()};
  return run.search(string, i, from);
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
      case state_set_runs: {
        const uint32_t o = run_outcome(extra + st.extra, st.next, s);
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
