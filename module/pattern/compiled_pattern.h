// The compiled form of a pattern that needs the general walk: an automaton
// whose states are the texts that matching can be left with, worked out once
// by build and kept in the match record block, so that match only executes
// it (module/pattern/automaton_walk.cpp).
//
// A state is a remaining text: what is left of the pattern, or of a brace
// candidate (an alternative followed by everything after its group), at some
// point of the walk. The matching rules depend on nothing else, so states
// that spell the same text are one state. Each state knows what its first
// token does with the name's next byte:
//   - consume it and go on in another state (a literal byte, '?', a set);
//   - branch without consuming (a '*' tries its rest here and itself one
//     byte on; a group tries each alternative);
//   - end the search (an empty text at the name's end, a '*' that ends the
//     text, an unclosed set or group, whose -1 counts as a match once inside
//     a branch).
// Every step that does not consume a byte leads to a strictly shorter text
// and starts at a group or a star; these are numbered first, by decreasing
// text length, the other states after them, so the states reached at one
// name position can be taken in increasing order, each once.
//
// Where it sits in the block and how its parts follow each other:
// module/entry/match_record.h, the one description of the block's layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fns {

enum state_kind : uint8_t {
  state_end = 0,        // the empty text: a match at the name's end
  state_byte = 1,       // a literal byte (`byte`), then `next`
  state_any = 2,        // '?', then `next`
  state_star = 3,       // '*' followed by more text (`next`)
  state_star_last = 4,  // '*' that ends the text: a match, whatever is left of the name
  state_group = 5,      // a closed group: `next` alternatives from extra[`extra`]
  state_unclosed = 6,   // an unclosed group, or a set no byte closes: -1
  state_set = 7,        // a set whose hits all go on in `next`: bitmap at extra[`extra`];
                        // `byte` 1 when the set is unclosed at the name's end
  state_set_tree = 8,   // a set whose end depends on the byte, by a shared table: extra[`extra`]
                        // is its root entry, then the 8-word bitmap of the bytes a member
                        // takes; `byte` 1 when the set is unclosed at the name's end
  state_set_bounds = 9,  // the same as runs of bytes: `next` outcomes at extra[`extra`], then
                         // the last byte of each run (ascending, the last one 255), 4 a word
};

// Outcomes of a set other than a state number.
constexpr uint32_t run_miss = UINT32_MAX;
constexpr uint32_t run_unclosed = UINT32_MAX - 1;

// The outcome for byte s of a state_set_bounds table of `count` runs: the
// first run whose last byte is at least s, found by halving.
inline uint32_t bounded_outcome(const uint32_t *table, uint32_t count, unsigned char s) {
  const auto *last = reinterpret_cast<const unsigned char *>(table + count);
  uint32_t low = 0;
  uint32_t high = count - 1;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (last[mid] < s) low = mid + 1;
    else high = mid;
  }
  return table[low];
}

// A shared table (outcome_trees.h) is a tree of four levels over the byte
// values, four entries a node: an entry is tree_value plus the value of
// every byte of its range (64, 16, 4 or 1 bytes by level), or the offset in
// extra of the node that splits that range in four. A value is where the
// set's reading ends for the byte: 0 when the text ends first, otherwise an
// index into the end map (extra from compiled_pattern::end_map), which gives
// the state after that end. Tables hold ends and not states so that sets
// that read on into the same text share them: whether the byte was taken,
// which differs from set to set, is the set's own bitmap.
constexpr uint32_t tree_value = 0x80000000U;

struct program_state {
  state_kind kind;
  uint8_t byte;
  uint16_t reserved;
  uint32_t next;   // the state after, or for groups the count of edges
  uint32_t extra;  // index into extra
};

struct compiled_pattern {
  uint32_t state_count;
  uint32_t start;
  uint32_t extra_count;
  uint32_t end_map;  // where the end map starts in extra

  const program_state *states() const { return reinterpret_cast<const program_state *>(this + 1); }
  const uint32_t *extra() const { return reinterpret_cast<const uint32_t *>(states() + state_count); }
};

// The outcome for byte s of a state_set_tree: a state number, run_miss or
// run_unclosed. At most five lookups and a bit, whatever the table shares.
inline uint32_t tree_outcome(const compiled_pattern &program, const program_state &st, unsigned char s) {
  if (s == '\0') return st.byte != 0 ? run_unclosed : run_miss;
  const uint32_t *extra = program.extra();
  const uint32_t *set = extra + st.extra;
  uint32_t e = set[0];
  for (unsigned shift = 6; e < tree_value; shift -= 2) e = extra[e + ((s >> shift) & 3U)];
  const uint32_t end = e - tree_value;
  if (end == 0) return run_unclosed;
  if (((set[1 + (s >> 5U)] >> (s & 31U)) & 1U) == 0) return run_miss;
  return extra[program.end_map + end];
}

// States beyond the pattern's own positions that a pattern may need before
// build refuses it (see pattern_compiler.h).
constexpr std::size_t extra_state_budget = 1024;

// Work that build may do off the pattern's own places, for a pattern of
// `length` bytes (see pattern_compiler.h): a linear function of the length.
constexpr std::size_t extra_work_per_byte = 8;
constexpr std::size_t extra_work_base = 65536;
constexpr std::size_t extra_work_budget(std::size_t length) { return extra_work_per_byte * length + extra_work_base; }

// The most bytes the compiled form of an accepted pattern of `length` bytes
// takes, groups included (the argument is in fns_match.h): 404·m + 1,105,956.
constexpr std::size_t compiled_bytes_per_byte = 276 + 16 * extra_work_per_byte;
constexpr std::size_t compiled_bytes_base = 36 + 56 * extra_state_budget + 16 * extra_work_base;
constexpr std::size_t compiled_bytes_bound(std::size_t length) {
  return compiled_bytes_per_byte * length + compiled_bytes_base;
}

// Names and patterns up to this length are matched without heap.
constexpr std::size_t inline_length = 255;

// With at most inline_length + 1 positions and the budget, the states of a
// pattern that build accepts and that is at most inline_length long.
constexpr std::size_t inline_states = inline_length + 1 + extra_state_budget;

// Matches string against a compiled pattern: 1, 0 or -1, as the matching
// rules give for the pattern it was compiled from. Uses no heap when the
// pattern has at most inline_states states; beyond, 0 when malloc fails.
int automaton_walk(const compiled_pattern &program, const unsigned char *string);

}  // namespace fns
