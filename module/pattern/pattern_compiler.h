// Compiling a pattern into its automaton (compiled_pattern.h), once, in build.
//
// The compiler explores every state that some name could reach, from the
// whole pattern, trying every byte at every state. A place in a text is a
// pattern position in a chain of alternatives (a candidate is an alternative,
// then the rest of the text its group was met in). Places whose chain is the
// one their position has in the pattern itself, as a walk that entered every
// group around it has, are the pattern's own positions: at most one state
// each. Only a bracket set whose ']' a range can consume (such as `[a-]`)
// can read on over a brace and leave the walk in another chain; such places
// are keyed by the text they spell, so that equal texts are one state.
//
// Their number is what can grow: a pattern that holds both such a set and a
// brace group can have exponentially many distinct texts in its length. With
// a budget, the compiler refuses a pattern whose states beyond its own
// positions would exceed it; then no automaton exists and build refuses the
// entry, rather than let it stall every classification. Everything else that
// only such places cost is paid from a second budget, linear in the length
// (extra_work_budget): the edges of their groups (with a cap of K of their
// own), the readings that start at them (a step each, and each table node
// and end code they make), and each byte compared when texts are keyed. The
// pattern's own places cost a fixed amount a byte without any budget, so
// build's time, memory and block are linear in the length (fns_match.h).
//
// Sets are read for every byte at once (set_sweep), up to where readings
// of different sets meet; from there the bytes still reading go on with
// that point's reading, made once, and tables of ends shared between sets
// (outcome_trees.h) keep what they have in common once (the costs are in
// the design note, fns_match.h). What only exploring needs is released
// before the states are numbered and written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/pattern/compiled_pattern.h"
#include "module/pattern/group_tree.h"
#include "module/pattern/outcome_trees.h"
#include "module/memory/heap_array.h"

namespace fns {

class pattern_compiler {
 public:
  enum outcome { compiled, refused, out_of_memory };

  // Compiles pattern[0, length), which must end with a zero byte at length.
  // budget: the most states beyond the pattern's own positions, and the
  // most edges of groups there; with it, work off them is paid from
  // extra_work_budget(length). SIZE_MAX: no budget at all (tests that count every state).
  outcome compile(const unsigned char *pattern, std::size_t length, std::size_t budget);

  // The compiled form's size in bytes, and writing it to 4-byte aligned out.
  std::size_t size() const;
  void write(void *out) const;

  // States beyond the pattern's own positions, for the tests' figures.
  std::size_t extra_states() const { return extra_states_; }
  // Work done off the pattern's own places (see extra_work_budget).
  std::size_t extra_work() const { return extra_work_; }
  // Edges of group states off the pattern's own positions.
  std::size_t extra_edges() const { return extra_edges_; }
  // What the compiled form holds, for the tests of build's bounds: states,
  // edges of groups, table nodes and end codes.
  struct parts {
    std::size_t states, edges, table_nodes, end_codes;
  };
  parts compiled_parts() const;

 private:
  struct place {
    uint32_t q;     // pattern position
    uint32_t node;  // chain
    bool operator==(const place &o) const { return q == o.q && node == o.node; }
  };
  // A chain: the text goes on to `end`, then after its group's '}' in the
  // chain of `parent` (at resume(), which the lengths give). Node 0 is the
  // pattern itself, which ends at the pattern's end.
  struct chain_node {
    uint32_t alt;
    uint32_t parent;
    uint32_t end;
    uint32_t rest_length;  // of the text from the resume on
    place exit;  // where the text goes on after `end`, settled
  };
  uint32_t resume(const chain_node &n) const {
    const chain_node &around = nodes_[n.parent];
    return around.end + around.rest_length - n.rest_length;
  }
  struct build_state {
    place at;
    uint32_t length;  // of its text
    state_kind kind;
    uint8_t byte;
    bool before_branch;  // reached from the start without a branch
    uint32_t next;
    uint32_t extra;
  };
  struct chain_cursor;
  // What reading a set on from a place gives for every byte: where the
  // reading ends (a shared table in trees_ of end codes, its root entry;
  // byte 0 apart), and the bytes a member takes from there on.
  struct reading {
    uint32_t root;
    uint32_t zero;
    uint64_t hits[4];
  };
  // A reading as kept: its bytes taken are one of the few distinct sets in
  // hit_sets_ (a long chain of sets has a handful), and it is known by its
  // place and, where the place's byte is a '-', whether a range there would
  // be taken (position_key in `q`): 20 bytes a reading, and 4 a slot.
  struct kept_reading {
    uint32_t root;
    uint32_t zero;
    uint32_t hits;
    uint32_t q;
    uint32_t node;
  };
  struct hit_set {
    uint64_t w[4];
  };
  struct pending_reading {
    place at;
    bool taken;
  };
  static constexpr uint32_t none = UINT32_MAX;
  static constexpr uint32_t position_key = 0x80000000U;

  place settle(place at) const;
  bool at_end(const place &at) const { return at.node == 0 && at.q == length_; }
  uint32_t text_length(const place &at) const { return nodes_[at.node].end - at.q + nodes_[at.node].rest_length; }
  uint32_t canonical_node(uint32_t q) const;
  bool own_place(const place &at) const { return at.node == canonical_node(at.q); }
  // Pays for work off the pattern's own places; false once the budget is spent.
  bool spend(std::size_t units) {
    extra_work_ += units;
    if (extra_work_ <= work_budget_) return true;
    out_of_budget_ = true;
    return false;
  }
  bool make_chain_nodes();
  uint32_t node_for(uint32_t alt, uint32_t parent);
  uint32_t own_node(uint32_t alt, const alternative &a, uint32_t parent);

  // The state for a place; none when memory runs out or the budget is spent.
  uint32_t state_for(place at);
  uint32_t new_state(const place &at);
  bool explore(uint32_t id);
  bool explore_group(uint32_t id, const place &at, build_state &made);
  bool explore_set(uint32_t id, const place &members);
  struct byte_bits;
  struct set_sweep;
  bool flag_matters(const place &at) const { return !at_end(at) && pattern_[at.q] == '-'; }
  bool state_start(uint32_t q) const { return ((state_start_[q >> 6U] >> (q & 63U)) & 1U) != 0; }
  // Bits set in w, by halves, without the library call that a machine
  // with no such instruction makes of the builtin.
  static uint32_t bits_in(uint64_t w) {
    w -= (w >> 1U) & 0x5555555555555555ULL;
    w = (w & 0x3333333333333333ULL) + ((w >> 2U) & 0x3333333333333333ULL);
    w = (w + (w >> 4U)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<uint32_t>((w * 0x0101010101010101ULL) >> 56U);
  }
  // The index of a position that can start a state among those positions:
  // what is kept for each of them takes one entry a start, not a byte
  // (the position itself where nearly all can).
  uint32_t start_index(uint32_t q) const {
    if (starts_dense_) return q;
    const uint64_t below = state_start_[q >> 6U] & ((uint64_t{1} << (q & 63U)) - 1U);
    return starts_before_[q >> 6U] + bits_in(below);
  }
  bool starts_members(const place &at) const {
    return at.q > 0 && pattern_[at.q - 1] == '[' && state_start(at.q - 1);
  }
  uint32_t find_reading(const place &at, bool taken) const;
  bool add_reading(const place &at, bool taken, const reading &r);
  const uint64_t *hits_of(uint32_t id) const { return hit_sets_[readings_[id].hits].w; }
  uint32_t hit_set_for(const uint64_t (&hits)[4]);
  bool pay_for_nodes(const place &at, std::size_t before);
  bool make_pending();
  bool set_outcomes(const place &members, uint32_t known, set_sweep &own, uint32_t (&by_byte)[256]);
  bool keep_outcomes(build_state &made, const uint32_t (&by_byte)[256], const place &members, uint32_t known,
                     set_sweep &own);
  bool keep_stretched(build_state &made, const uint32_t (&by_byte)[256], const place &members, uint32_t known,
                      set_sweep &own);
  void write_tables(uint32_t *extra) const;
  int sweep(const place &from, bool taken, set_sweep &sweep);
  uint32_t end_code(const place &end);
  bool grow_end_slots();
  uint32_t state_after_end(uint32_t code);
  bool add_tree_outcomes(build_state &made, bool unclosed_at_end, uint32_t root, const uint64_t *hits);
  bool add_bitmap(const uint32_t (&by_byte)[256]);
  bool add_bounded_outcomes(const uint32_t (&by_byte)[256], uint32_t runs);
  bool plan_trees();
  bool place_nodes(uint32_t entry);
  void table_values(uint32_t entry, unsigned size, unsigned low, uint32_t (&out)[256]) const;
  bool tree_targets(uint32_t entry, unsigned size, unsigned low, const uint32_t *taken, heap_array<uint32_t> &todo) const;
  bool number_states();
  void release_exploration();
  std::size_t end_map_words() const { return tree_words_ == 0 ? 0 : end_state_.size() + 1; }
  std::size_t number_bucket(const build_state &st) const;
  uint32_t resolve(uint32_t id);
  void alias_single_groups();
  bool mark_before_branch();
  bool edge_listed(uint32_t group, uint32_t target);

  // Keys by text, made when the first place off the pattern's positions is met.
  bool start_text_keys();
  uint32_t next_state_start(uint32_t q) const;
  void hash_text(const place &at, uint32_t (&hash)[2]) const;
  bool hash_rest(uint32_t id);
  bool same_text(place a, place b);
  // The class of an own position already keyed (the position whose key it
  // shares), none for any other place.
  uint32_t text_class(const place &at) const {
    return text_class_.size() != 0 && state_start(at.q) && own_place(at) ? text_class_[start_index(at.q)] : none;
  }
  uint32_t *find_text(const place &at, const uint32_t (&hash)[2], uint32_t length);
  // A key's value: a state number, or position_key | position.
  bool add_key(uint32_t value, const uint32_t (&hash)[2]);
  place key_place(uint32_t value) const;

  const unsigned char *pattern_ = nullptr;
  uint32_t length_ = 0;
  std::size_t budget_ = 0;
  group_tree tree_;
  heap_array<chain_node> nodes_;
  heap_array<uint32_t> node_slots_;           // open addressing over the other nodes by (alt, parent)
  std::size_t other_nodes_ = 0;
  heap_array<uint32_t> alternative_node_;     // each alternative's chain as the pattern has it
  heap_array<uint32_t> position_state_;       // for each position that can start a state (start_index), its state or none
  heap_array<uint64_t> state_start_;          // a bit for each position, set where a state can start
  heap_array<uint32_t> starts_before_;       // by word of state_start_, the starts in the words before it
  std::size_t state_starts_ = 0;
  bool starts_dense_ = false;
  std::size_t start_slots_ = 0;  // entries of the tables kept by start_index
  heap_array<build_state> states_;
  heap_array<uint32_t> extra_;
  heap_array<uint32_t> listed_by_;  // for each state, the last group state with an edge to it
  heap_array<uint32_t> number_;  // each state's number in the compiled form
  uint32_t start_ = 0;
  std::size_t numbered_ = 0;
  // While compiling: a state that stands for another (next), with no number.
  static constexpr state_kind state_alias = static_cast<state_kind>(255);
  std::size_t extra_states_ = 0;
  std::size_t work_budget_ = 0;
  std::size_t extra_work_ = 0;
  std::size_t extra_edges_ = 0;
  bool out_of_budget_ = false;
  // What set readings learnt, and the shared tables they make.
  outcome_trees trees_;
  heap_array<kept_reading> readings_;
  heap_array<hit_set> hit_sets_;
  heap_array<uint32_t> hit_slots_;  // indices into hit_sets_: open addressing, at most half full
  heap_array<uint32_t> reading_by_position_;  // at the pattern's own places, no range taken: by position
  heap_array<uint32_t> reading_slots_;  // at the others, their ids: open addressing, at most 3/4 full
  std::size_t other_readings_ = 0;
  heap_array<pending_reading> pending_;
  heap_array<place> end_places_;     // end code k + 1 is end_places_[k]
  heap_array<uint32_t> end_by_position_;  // the codes of the pattern's own places, by start_index
  heap_array<uint32_t> end_slots_;   // the codes of the others: open addressing by their place, at most 3/4 full
  std::size_t other_ends_ = 0;
  heap_array<uint32_t> end_state_;   // by end code: the state after it, or none while no set took a byte there
  // Where each table node goes in the block (by offset / 16), and the order.
  heap_array<uint32_t> node_place_;
  heap_array<uint32_t> node_order_;  // pool offsets, in the order they are placed
  std::size_t tree_words_ = 0;
  // A set with at most this many runs of bytes with one outcome keeps them
  // (5 bytes a run) rather than a shared table (36 bytes and its nodes).
  static constexpr uint32_t bounded_runs = 8;
  // What the budget takes for a reading kept off the pattern's own places.
  static constexpr std::size_t reading_units = 8;
  // Text keys.
  bool text_keys_ = false;
  heap_array<uint32_t> prefix_hash_[2];
  heap_array<uint32_t> power_[2];  // base^i for i < power_steps, then base^(power_steps·j)
  static constexpr uint32_t power_steps = 64;
  uint32_t power(int k, uint32_t n) const;
  heap_array<uint32_t> node_key_[2];  // by node, see hash_rest
  heap_array<uint32_t> text_class_;  // by start_index, see text_class
  heap_array<uint32_t> keys_;  // values, open addressing, a power of two, at most 3/4 full
  std::size_t key_count_ = 0;
};

}  // namespace fns
