#include "module/pattern/pattern_compiler.h"

#include <cstring>

#include "module/pattern/bracket_set.h"

namespace fns {
namespace {

// Texts are keyed by two polynomial hashes modulo primes below 2^32, so that
// every product fits 64 bits on any machine; a key that matches is always
// checked byte by byte, so a collision costs time, never a wrong state.
constexpr uint32_t modulus[2] = {4294967291U, 4294967279U};
constexpr uint32_t base[2] = {911382323U, 972663749U};

uint32_t mul_mod(uint32_t a, uint32_t b, int k) {
  return static_cast<uint32_t>(static_cast<uint64_t>(a) * b % modulus[k]);
}
uint32_t add_mod(uint32_t a, uint32_t b, int k) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) + b) % modulus[k]);
}
uint32_t sub_mod(uint32_t a, uint32_t b, int k) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) + modulus[k] - b) % modulus[k]);
}

std::size_t mix(uint32_t a, uint32_t b) {
  uint64_t h = (static_cast<uint64_t>(a) << 32U) ^ b;
  h ^= h >> 33U;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33U;
  return static_cast<std::size_t>(h);
}

std::size_t power_of_two_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

// A cursor over the text of a place, for bracket sets that read on across
// the end of an alternative.
struct pattern_compiler::chain_cursor {
  const pattern_compiler *compiler = nullptr;
  place at{};
  bool left_piece = false;  // went on after the end of a piece since last cleared
  unsigned char take() {
    if (compiler->at_end(at)) return '\0';
    const unsigned char b = compiler->pattern_[at.q];
    const place next = compiler->settle(place{at.q + 1, at.node});
    left_piece = left_piece || next.node != at.node;
    at = next;
    return b;
  }
};

// A place at the end of its piece goes on where its node exits to, which
// each node knows past every empty piece: one step, however deep the nesting.
pattern_compiler::place pattern_compiler::settle(place at) const {
  if (at.node != 0 && at.q == nodes_[at.node].end) return nodes_[at.node].exit;
  return at;
}

uint32_t pattern_compiler::canonical_node(uint32_t q) const {
  const uint32_t alt = tree_.enclosing(q);
  return alt == group_tree::no_alternative ? 0 : alternative_node_[alt];
}

// The chain of alternative alt met in the chain parent. The pattern's own
// chains are found by their alternative; only the others, which a set that
// a range stretches leads to, are kept in the table by (alt, parent).
uint32_t pattern_compiler::node_for(uint32_t alt, uint32_t parent) {
  const uint32_t own = alternative_node_[alt];
  if (own != none && nodes_[own].parent == parent) return own;
  if (2 * (other_nodes_ + 1) > node_slots_.size()) {
    const std::size_t grown = node_slots_.size() < 16 ? 16 : 2 * node_slots_.size();
    if (!node_slots_.assign(grown, none)) return none;
    for (std::size_t id = 1; id < nodes_.size(); ++id) {
      if (alternative_node_[nodes_[id].alt] == id) continue;
      std::size_t i = mix(nodes_[id].alt, nodes_[id].parent) & (grown - 1);
      while (node_slots_[i] != none) i = (i + 1) & (grown - 1);
      node_slots_[i] = static_cast<uint32_t>(id);
    }
  }
  const std::size_t mask = node_slots_.size() - 1;
  std::size_t i = mix(alt, parent) & mask;
  for (; node_slots_[i] != none; i = (i + 1) & mask) {
    const chain_node &n = nodes_[node_slots_[i]];
    if (n.alt == alt && n.parent == parent) return node_slots_[i];
  }
  if (nodes_.size() >= none) return none;
  const alternative a = tree_.alt(alt);
  const chain_node &around = nodes_[parent];
  const chain_node n{alt, parent, a.end, around.end - (a.close + 1) + around.rest_length,
                     settle(place{a.close + 1, parent})};
  if (!nodes_.push_back(n)) return none;
  if (text_keys_ && !hash_rest(static_cast<uint32_t>(nodes_.size() - 1))) return none;
  node_slots_[i] = static_cast<uint32_t>(nodes_.size() - 1);
  ++other_nodes_;
  return node_slots_[i];
}

uint32_t pattern_compiler::own_node(uint32_t alt, const alternative &a, uint32_t parent) {
  const chain_node &around = nodes_[parent];
  const chain_node n{alt, parent, a.end, around.end - (a.close + 1) + around.rest_length,
                     settle(place{a.close + 1, parent})};
  if (nodes_.size() >= none || !nodes_.push_back(n)) return none;
  return static_cast<uint32_t>(nodes_.size() - 1);
}

bool pattern_compiler::make_chain_nodes() {
  if (!nodes_.push_back(chain_node{none, none, length_, 0, place{length_, 0}}) ||
      !alternative_node_.assign(tree_.alternative_count(), none))
    return false;
  // An alternative's group lies inside the alternative around it, which was
  // laid out first.
  for (uint32_t a = 0; a < tree_.alternative_count(); ++a) {
    // An empty alternative holds no position and is gone past at once
    // (explore_group): it needs no chain.
    const alternative here = tree_.alt(a);
    if (here.start == here.end) continue;
    const uint32_t around = here.parent;
    const uint32_t node = own_node(a, here, around == group_tree::no_alternative ? 0 : alternative_node_[around]);
    if (node == none) return false;
    alternative_node_[a] = node;
  }
  return true;
}

uint32_t pattern_compiler::new_state(const place &at) {
  if (states_.size() >= none - 1) return none;
  if (!states_.push_back(build_state{at, text_length(at), state_end, 0, false, 0, 0})) return none;
  return static_cast<uint32_t>(states_.size() - 1);
}

uint32_t pattern_compiler::state_for(place at) {
  at = settle(at);
  // A '*' whose rest is another '*' with more text after it acts as that
  // second star: both let the rest after the run start at any byte but the
  // name's end. Only a run that ends the text differs ('a**' needs a byte).
  while (!at_end(at) && pattern_[at.q] == '*') {
    const place rest = settle(place{at.q + 1, at.node});
    if (at_end(rest) || pattern_[rest.q] != '*' || at_end(settle(place{rest.q + 1, rest.node}))) break;
    at = rest;
  }
  // A walk stands only where a state can start (fns_match.h): the states
  // of the pattern's own positions are kept by their index among those.
  const bool own_position = at.node == canonical_node(at.q) && state_start(at.q);
  uint32_t *by_position = own_position ? &position_state_[start_index(at.q)] : nullptr;
  if (by_position != nullptr && *by_position != none) return *by_position;
  // Without groups every place is one of the pattern's own positions, and
  // their texts, the pattern's suffixes, all differ.
  if (!text_keys_) {
    if (by_position != nullptr) return *by_position = new_state(at);
    if (!start_text_keys()) return none;
  }
  uint32_t hash[2];
  hash_text(at, hash);
  const uint32_t length = text_length(at);
  const uint32_t *found = find_text(at, hash, length);
  if (out_of_budget_) return none;
  if (found != nullptr) {
    uint32_t id = *found;
    if ((id & position_key) != 0) {
      // The first position that spells this text stands for all of them.
      const uint32_t q = id & ~position_key;
      uint32_t &first = position_state_[start_index(q)];
      if (first == none) first = new_state(place{q, canonical_node(q)});
      id = first;
    }
    if (by_position != nullptr) *by_position = id;
    return id;
  }
  // Every position's text is keyed: this one spells none of them.
  if (extra_states_ >= budget_) {
    out_of_budget_ = true;
    return none;
  }
  const uint32_t id = new_state(at);
  if (id == none || !add_key(id, hash)) return none;
  ++extra_states_;
  return id;
}

bool pattern_compiler::explore(uint32_t id) {
  const place at = states_[id].at;
  build_state made{at, states_[id].length, state_end, 0, false, 0, 0};
  if (!at_end(at)) {
    const unsigned char c = pattern_[at.q];
    const place after = settle(place{at.q + 1, at.node});
    switch (c) {
      case '*':
        made.kind = at_end(after) ? state_star_last : state_star;
        if (made.kind == state_star && (made.next = state_for(after)) == none) return false;
        break;
      case '?':
        made.kind = state_any;
        if ((made.next = state_for(after)) == none) return false;
        break;
      case '{':
        if (!explore_group(id, at, made)) return false;
        break;
      case '[':
        return explore_set(id, after);
      default:
        made.kind = state_byte;
        made.byte = c;
        if ((made.next = state_for(after)) == none) return false;
        break;
    }
  }
  states_[id] = made;
  return true;
}

// A '{': each alternative, followed by the rest of the text, is a state;
// alternatives that leave the same text are one edge.
bool pattern_compiler::explore_group(uint32_t id, const place &at, build_state &made) {
  const group_alternatives group = tree_.group_at(at.q);
  if (group.count == 0) {
    made.kind = state_unclosed;
    return true;
  }
  made.kind = state_group;
  made.extra = static_cast<uint32_t>(extra_.size());
  made.next = 0;
  // A group off the pattern's own positions makes chains and edges of its
  // own: work the budget pays for.
  const bool own = own_place(at);
  if (!own && !spend(group.count)) return false;
  for (uint32_t k = 0; k < group.count; ++k) {
    const uint32_t alt = group.first + k;
    const alternative a = tree_.alt(alt);
    // An empty alternative is the rest after the group: no chain of its own.
    uint32_t node = at.node;
    if (a.start != a.end) {
      node = node_for(alt, at.node);
      if (node == none) return false;
    }
    const uint32_t target = state_for(a.start == a.end ? place{a.close + 1, at.node} : place{a.start, node});
    if (target == none) return false;
    if (!edge_listed(id, target)) {
      // Edges off the pattern's own positions have a budget of their own,
      // which keeps every call's cost bounded by a constant beyond m.
      if (!own && ++extra_edges_ > budget_) {
        out_of_budget_ = true;
        return false;
      }
      if (!extra_.push_back(target)) return false;
      ++made.next;
    }
  }
  return true;
}

// Whether the group state `group` already has an edge to target: each state
// notes the last group that listed it, so a group with many alternatives is
// laid out in linear time.
bool pattern_compiler::edge_listed(uint32_t group, uint32_t target) {
  while (listed_by_.size() <= target)
    if (!listed_by_.push_back(none)) return false;
  if (listed_by_[target] == group) return true;
  listed_by_[target] = group;
  return false;
}

// A set is read here for every byte at once, and match then only looks its
// outcome up: run_miss, run_unclosed or the state after it. Bytes that read
// the same members so far move on together, as bitsets: those for which a
// range would be taken and the others, at each member; a '-' sends the first
// past its upper bound. So a set costs its extent in steps of a few words,
// however many bytes the pattern tells apart.
struct pattern_compiler::byte_bits {
  uint64_t w[4] = {};
  bool has(unsigned b) const { return ((w[b >> 6U] >> (b & 63U)) & 1U) != 0; }
  void set(unsigned b) { w[b >> 6U] |= uint64_t{1} << (b & 63U); }
  bool empty() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  void clear() { w[0] = w[1] = w[2] = w[3] = 0; }
  byte_bits &operator|=(const byte_bits &o) {
    for (int i = 0; i < 4; ++i) w[i] |= o.w[i];
    return *this;
  }
  byte_bits operator&(const byte_bits &o) const {
    byte_bits r;
    for (int i = 0; i < 4; ++i) r.w[i] = w[i] & o.w[i];
    return r;
  }
  byte_bits operator|(const byte_bits &o) const {
    byte_bits r = *this;
    return r |= o;
  }
  // Bytes below b.
  static byte_bits below(unsigned b) {
    byte_bits r;
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned low = 64 * i;
      r.w[i] = b >= low + 64 ? ~uint64_t{0} : b <= low ? 0 : (uint64_t{1} << (b - low)) - 1;
    }
    return r;
  }
  // Calls f for each byte in the set, in increasing order.
  template <class F>
  void each(F f) const {
    for (unsigned i = 0; i < 4; ++i)
      for (uint64_t word = w[i]; word != 0; word &= word - 1) f(64 * i + static_cast<unsigned>(__builtin_ctzll(word)));
  }
  byte_bits without(const byte_bits &o) const {
    byte_bits r;
    for (int i = 0; i < 4; ++i) r.w[i] = w[i] & ~o.w[i];
    return r;
  }
};

// A set that a range stretches can read on through the texts of many
// others, as in `*[hz-]*[hz-]...`, or out of many alternatives into the same
// rest, as in `{[ab-],[ac-],...}qqq...`; what is left of such a reading
// depends only on where it stands and on whether a range there would be
// taken. So a reading stops where readings of different sets meet: at the
// members of a set that starts a state (that set's own reading starts
// there) and where it leaves its piece for the text after the group. The
// bytes still reading go on with what reading on from there gives
// (a `reading`, made once for every byte), and the tables of the two share
// every run of 16 bytes that all go on: each stretch of text is read once
// for each '-' flag, whatever number of sets read through it.
struct pattern_compiler::set_sweep {
  explicit set_sweep(pattern_compiler &compiler) : c(compiler) {}
  pattern_compiler &c;
  uint32_t end[256] = {};   // the end code of each byte that ends in this stretch
  uint32_t from[256] = {};  // the reading a byte goes on with, or none
  byte_bits taking[3] = {};  // by step, mod 3: bytes for which a range there would be taken
  byte_bits plain[3] = {};   // and the others
  byte_bits hit = {};        // bytes that some member took so far, or takes after a hand-on
  bool complete = true;      // every reading handed on to is known

  void mark(const byte_bits &bytes, uint32_t code) {
    bytes.each([&](unsigned b) { end[b] = code; });
  }
  // A ']': the set ends for every byte still reading.
  bool closing(const place &after, const byte_bits &live) {
    const uint32_t code = c.end_code(after);
    if (code == none) return false;
    mark(live, code);
    return true;
  }
  // A '-': a range for the bytes that take it, its upper bound consumed.
  void dash(uint32_t k, const place &after) {
    const byte_bits &f = taking[k % 3];
    if (!f.empty()) {
      const unsigned char upper = c.at_end(after) ? '\0' : c.pattern_[after.q];
      if (upper == '\0') {
        mark(f, 0);
      } else {
        hit |= f & byte_bits::below(upper + 1U);
        taking[(k + 2) % 3] |= f;
      }
    }
    plain[(k + 1) % 3] |= plain[k % 3];
  }
  // An ordinary member m: the new lower bound.
  void member(uint32_t k, unsigned char m, const byte_bits &live) {
    if (live.has(m)) hit.set(m);
    const byte_bits lower = byte_bits::below(m);
    taking[(k + 1) % 3] |= live.without(lower);
    plain[(k + 1) % 3] |= live & lower;
  }
  // Where readings meet: the bytes still reading go on with what reading
  // on from `at` gives, with and without a range taken there.
  bool hand_on(const place &at, const byte_bits &live, const byte_bits &taken) {
    for (int pass = 0; pass < 2; ++pass) {
      const bool flag = pass == 1;
      byte_bits bytes = flag ? live & taken : live.without(taken);
      if (!c.flag_matters(at)) {
        if (flag) continue;
        bytes = live;
      }
      if (bytes.empty()) continue;
      const uint32_t id = c.find_reading(at, flag);
      if (id == none) {
        complete = false;
        if (!c.pending_.push_back(pending_reading{at, flag})) return false;
        continue;
      }
      bytes.each([&](unsigned b) { from[b] = id; });
      byte_bits later;
      const uint64_t *id_hits = c.hits_of(id);
      for (int i = 0; i < 4; ++i) later.w[i] = id_hits[i];
      hit |= bytes & later;
    }
    return true;
  }
  bool nothing_after(uint32_t k) const {
    return taking[(k + 1) % 3].empty() && plain[(k + 1) % 3].empty() && taking[(k + 2) % 3].empty();
  }
  uint32_t value_of(unsigned b) const {
    if (from[b] == none) return end[b];
    const kept_reading &r = c.readings_[from[b]];
    return b == 0 ? r.zero : c.trees_.value(r.root, b);
  }
  // The table entry for the `size` bytes from `low`: where they all go on
  // with one reading, that reading's entry for them; where they all end
  // alike here, that end; otherwise a node of the four quarters. A table
  // has at most 85 nodes, so a reading makes at most that many.
  uint32_t table_entry(unsigned size, unsigned low) {
    const uint32_t first = from[low];
    bool one_source = true;
    for (unsigned b = low + 1; b < low + size && one_source; ++b)
      one_source = from[b] == first && (first != none || end[b] == end[low]);
    if (one_source)
      return first != none ? c.trees_.entry_for(c.readings_[first].root, size, low) : tree_value + end[low];
    uint32_t quarter[outcome_trees::width];
    for (unsigned i = 0; i < outcome_trees::width; ++i)
      if ((quarter[i] = table_entry(size / 4, low + i * (size / 4))) == none) return none;
    if (quarter[0] >= tree_value && quarter[1] == quarter[0] && quarter[2] == quarter[0] && quarter[3] == quarter[0])
      return quarter[0];
    return c.trees_.add(quarter);
  }
  // The reading this stretch makes. Byte 0, which no set takes, is kept
  // apart and read as byte 1 in the table, so that it splits no range.
  bool finish(reading &out) {
    out.zero = value_of(0);
    from[0] = from[1];
    end[0] = end[1];
    if ((out.root = table_entry(256, 0)) == none) return false;
    for (int i = 0; i < 4; ++i) out.hits[i] = hit.w[i];
    return true;
  }
};

// Reads on from `from` for every byte into sweep: 1 when every reading it
// hands on to is known, 0 when some are not yet (those are left in
// pending_), -1 when memory runs out.
int pattern_compiler::sweep(const place &from, bool taken, set_sweep &sweep) {
  for (uint32_t &f : sweep.from) f = none;
  for (int i = 0; i < 3; ++i) {
    sweep.taking[i].clear();
    sweep.plain[i].clear();
  }
  sweep.hit.clear();
  sweep.complete = true;
  (taken ? sweep.taking[0] : sweep.plain[0]) = byte_bits::below(256);
  place at = from;
  place before = from;
  // A reading that starts off the pattern's own places reads a stretch that
  // another chain reads too: each step is work the budget pays for.
  const bool paid = !own_place(from);
  for (uint32_t k = 0;; ++k) {
    if (paid && !spend(1)) return -1;
    const byte_bits live = sweep.taking[k % 3] | sweep.plain[k % 3];
    const bool ended = at_end(at);
    const unsigned char c = ended ? '\0' : pattern_[at.q];
    const place after = ended ? at : settle(place{at.q + 1, at.node});
    bool ok = true;
    if (live.empty()) {
      if (sweep.nothing_after(k)) break;
    } else if (c == '\0') {
      sweep.mark(live, 0);
    } else if (k > 0 && (at.node != before.node || starts_members(at))) {
      ok = sweep.hand_on(at, live, sweep.taking[k % 3]);
    } else if (c == ']') {
      ok = sweep.closing(after, live);
    } else if (c == '-') {
      sweep.dash(k, after);
    } else {
      sweep.member(k, c, live);
    }
    if (!ok) return -1;
    sweep.taking[k % 3].clear();
    sweep.plain[k % 3].clear();
    before = at;
    at = after;
  }
  return sweep.complete ? 1 : 0;
}

// Makes the readings left in pending_, each with every reading it meets
// first. A reading only meets places further on in the text, so the work
// list ends; it is a list and not recursion, since a chain of sets can be as
// long as the pattern. False when memory runs out.
bool pattern_compiler::make_pending() {
  set_sweep work{*this};
  while (pending_.size() != 0) {
    const pending_reading top = pending_.back();
    if (find_reading(top.at, top.taken) != none) {
      pending_.pop_back();
      continue;
    }
    const int r = sweep(top.at, top.taken, work);
    if (r < 0) return false;
    if (r == 0) continue;
    pending_.pop_back();
    reading made{};
    const std::size_t nodes = trees_.size();
    if (!work.finish(made) || !pay_for_nodes(top.at, nodes) || !add_reading(top.at, top.taken, made)) return false;
  }
  return true;
}

// The table nodes a reading off the pattern's own places made since `before`
// (a size of trees_) are paid for by the budget.
bool pattern_compiler::pay_for_nodes(const place &at, std::size_t before) {
  return own_place(at) || spend((trees_.size() - before) / outcome_trees::width);
}

uint32_t pattern_compiler::find_reading(const place &at, bool taken) const {
  if (!taken && at.node == canonical_node(at.q))
    return reading_by_position_.size() == 0 ? none : reading_by_position_[at.q];
  if (reading_slots_.size() == 0) return none;
  const uint32_t q = at.q | (taken ? position_key : 0U);
  const std::size_t mask = reading_slots_.size() - 1;
  for (std::size_t i = mix(q, at.node) & mask; reading_slots_[i] != none; i = (i + 1) & mask) {
    const kept_reading &r = readings_[reading_slots_[i]];
    if (r.q == q && r.node == at.node) return reading_slots_[i];
  }
  return none;
}

bool pattern_compiler::add_reading(const place &at, bool taken, const reading &r) {
  // A reading kept off the pattern's own places is paid for by what it
  // holds (its record and a slot), as a reading is 256 bytes' work to make.
  if (!own_place(at) && !spend(reading_units)) return false;
  const uint32_t hits = hit_set_for(r.hits);
  const kept_reading entry{r.root, r.zero, hits, at.q | (taken ? position_key : 0U), at.node};
  if (hits == none || readings_.size() >= none - 1 || !readings_.push_back(entry)) return false;
  const auto id = static_cast<uint32_t>(readings_.size() - 1);
  // The pattern's own places without a range taken, where most readings
  // start, by position; the others by hash.
  if (!taken && at.node == canonical_node(at.q)) {
    if (reading_by_position_.size() == 0 && !reading_by_position_.assign(std::size_t{length_} + 1, none))
      return false;
    reading_by_position_[at.q] = id;
    return true;
  }
  if (4 * (++other_readings_) > 3 * reading_slots_.size()) {
    const std::size_t grown = reading_slots_.size() < 64 ? 64 : 2 * reading_slots_.size();
    if (!reading_slots_.assign(grown, none)) return false;
    for (uint32_t k = 0; k < id; ++k) {
      const kept_reading &old = readings_[k];
      if ((old.q & position_key) == 0 && old.node == canonical_node(old.q)) continue;
      std::size_t i = mix(old.q, old.node) & (grown - 1);
      while (reading_slots_[i] != none) i = (i + 1) & (grown - 1);
      reading_slots_[i] = k;
    }
  }
  const std::size_t mask = reading_slots_.size() - 1;
  std::size_t i = mix(entry.q, entry.node) & mask;
  while (reading_slots_[i] != none) i = (i + 1) & mask;
  reading_slots_[i] = id;
  return true;
}

// The index of a set of bytes taken in hit_sets_, added the first time.
uint32_t pattern_compiler::hit_set_for(const uint64_t (&hits)[4]) {
  const auto hash_of = [](const uint64_t *w) {
    return mix(static_cast<uint32_t>(w[0] ^ w[2]), static_cast<uint32_t>((w[1] ^ w[3]) >> 7U)) ^
           mix(static_cast<uint32_t>((w[0] ^ w[2]) >> 32U), static_cast<uint32_t>(w[1] ^ w[3]));
  };
  if (2 * (hit_sets_.size() + 1) > hit_slots_.size()) {
    const std::size_t grown = hit_slots_.size() < 64 ? 64 : 2 * hit_slots_.size();
    if (!hit_slots_.assign(grown, none)) return none;
    for (uint32_t k = 0; k < hit_sets_.size(); ++k) {
      std::size_t i = hash_of(hit_sets_[k].w) & (grown - 1);
      while (hit_slots_[i] != none) i = (i + 1) & (grown - 1);
      hit_slots_[i] = k;
    }
  }
  const std::size_t mask = hit_slots_.size() - 1;
  std::size_t i = hash_of(hits) & mask;
  for (; hit_slots_[i] != none; i = (i + 1) & mask)
    if (std::memcmp(hit_sets_[hit_slots_[i]].w, hits, sizeof hits) == 0) return hit_slots_[i];
  hit_set added{};
  std::memcpy(added.w, hits, sizeof hits);
  if (hit_sets_.size() >= none - 1 || !hit_sets_.push_back(added)) return none;
  hit_slots_[i] = static_cast<uint32_t>(hit_sets_.size() - 1);
  return hit_slots_[i];
}

// The table of end codes off the pattern's own places, made twice as large
// (64 slots at first) and filled again from the codes made so far.
bool pattern_compiler::grow_end_slots() {
  const std::size_t grown = end_slots_.size() < 64 ? 64 : 2 * end_slots_.size();
  if (!end_slots_.assign(grown, none)) return false;
  for (std::size_t code = 1; code <= end_places_.size(); ++code) {
    const place &p = end_places_[code - 1];
    if (p.node == canonical_node(p.q) && state_start(p.q)) continue;
    std::size_t k = mix(p.q, p.node) & (grown - 1);
    while (end_slots_[k] != none) k = (k + 1) & (grown - 1);
    end_slots_[k] = static_cast<uint32_t>(code);
  }
  return true;
}

// Each place after a set's ']' gets one code, 1 on: the tables hold codes,
// and the end map gives each code's state.
uint32_t pattern_compiler::end_code(const place &end) {
  uint32_t *by_position = nullptr;
  if (end.node == canonical_node(end.q) && state_start(end.q)) {
    if (end_by_position_.size() == 0 && !end_by_position_.assign(start_slots_, none)) return none;
    by_position = &end_by_position_[start_index(end.q)];
    if (*by_position != none) return *by_position;
  } else if (4 * (other_ends_ + 1) > 3 * end_slots_.size() && !grow_end_slots()) {
    return none;
  }
  std::size_t k = 0;
  if (by_position == nullptr) {
    const std::size_t mask = end_slots_.size() - 1;
    for (k = mix(end.q, end.node) & mask; end_slots_[k] != none; k = (k + 1) & mask)
      if (end_places_[end_slots_[k] - 1] == end) return end_slots_[k];
  }
  // An end off the pattern's own places is work the budget pays for.
  if (by_position == nullptr && !spend(1)) return none;
  if (end_places_.size() + 1 >= tree_value || !end_places_.push_back(end) || !end_state_.push_back(none))
    return none;
  const auto code = static_cast<uint32_t>(end_places_.size());
  if (by_position != nullptr) {
    *by_position = code;
  } else {
    end_slots_[k] = code;
    ++other_ends_;
  }
  return code;
}

// The state after end code `code` (at least 1), made the first time a set
// takes a byte that ends there: exactly the states a set's hits lead to.
uint32_t pattern_compiler::state_after_end(uint32_t code) {
  if (end_state_[code - 1] == none) end_state_[code - 1] = state_for(end_places_[code - 1]);
  return end_state_[code - 1];
}

// Most sets end at one place whatever the byte: a bitmap of the bytes they
// take. The others keep runs of bytes with one outcome when they have few
// (5 bytes a run, found in a few steps), and their shared table otherwise.
bool pattern_compiler::explore_set(uint32_t id, const place &members) {
  // A set's own reading becomes a table only when another reading goes on
  // with it or the set keeps one: most sets are read, and kept, alone.
  const uint32_t known = find_reading(members, false);
  set_sweep own{*this};
  uint32_t by_byte[256];
  if (!set_outcomes(members, known, own, by_byte)) return false;
  build_state made = states_[id];
  if (!keep_outcomes(made, by_byte, members, known, own)) return false;
  states_[id] = made;
  return true;
}

// How a set keeps its outcomes: none when it is unclosed for every byte, a
// bitmap when every byte it takes ends in one place, runs when it has few,
// its shared table otherwise.
bool pattern_compiler::keep_outcomes(build_state &made, const uint32_t (&by_byte)[256], const place &members,
                                     uint32_t known, set_sweep &own) {
  bool all_unclosed = true;
  bool one_end = by_byte[0] == run_miss || by_byte[0] == run_unclosed;
  uint32_t hit = none;
  for (unsigned s = 0; s < 256; ++s) {
    const uint32_t o = by_byte[s];
    all_unclosed = all_unclosed && o == run_unclosed;
    if (s == 0 || o == run_miss) continue;
    if (o == run_unclosed || (hit != none && o != hit)) one_end = false;
    hit = o;
  }
  made = build_state{made.at, made.length, state_set, 0, false, hit, static_cast<uint32_t>(extra_.size())};
  if (all_unclosed) {
    made.kind = state_unclosed;
  } else if (one_end) {
    made.byte = by_byte[0] == run_unclosed ? 1 : 0;
    if (!add_bitmap(by_byte)) return false;
  } else if (!keep_stretched(made, by_byte, members, known, own)) {
    return false;
  }
  return true;
}

bool pattern_compiler::keep_stretched(build_state &made, const uint32_t (&by_byte)[256], const place &members,
                                      uint32_t known, set_sweep &own) {
  uint32_t runs = 1;
  for (unsigned b = 1; b < 256; ++b) runs += by_byte[b] != by_byte[b - 1] ? 1 : 0;
  if (runs <= bounded_runs) {
    made.kind = state_set_bounds;
    made.next = runs;
    return add_bounded_outcomes(by_byte, runs);
  }
  uint32_t rid = known;
  if (rid == none) {
    reading table{};
    const std::size_t nodes = trees_.size();
    if (!own.finish(table) || !pay_for_nodes(members, nodes) || !add_reading(members, false, table)) return false;
    rid = static_cast<uint32_t>(readings_.size() - 1);
  }
  return add_tree_outcomes(made, by_byte[0] == run_unclosed, readings_[rid].root, hits_of(rid));
}

// The outcome of the set whose members start at `members` for each byte:
// from its reading when one is known, otherwise from reading it into own.
bool pattern_compiler::set_outcomes(const place &members, uint32_t known, set_sweep &own, uint32_t (&by_byte)[256]) {
  uint32_t ends[256];
  byte_bits hits;
  if (known != none) {
    table_values(readings_[known].root, 256, 0, ends);
    ends[0] = readings_[known].zero;
    const uint64_t *known_hits = hits_of(known);
    for (int i = 0; i < 4; ++i) hits.w[i] = known_hits[i];
  } else {
    pending_.clear();
    int r = 0;
    while ((r = sweep(members, false, own)) == 0)
      if (!make_pending()) return false;
    if (r < 0) return false;
    for (unsigned s = 0; s < 256; ++s) ends[s] = own.value_of(s);
    hits = own.hit;
  }
  by_byte[0] = ends[0] == 0 ? run_unclosed : run_miss;
  for (unsigned s = 1; s < 256; ++s) {
    if (ends[s] == 0) {
      by_byte[s] = run_unclosed;
    } else if (!hits.has(s)) {
      by_byte[s] = run_miss;
    } else if ((by_byte[s] = state_after_end(ends[s])) == none) {
      return false;
    }
  }
  return true;
}

bool pattern_compiler::add_bitmap(const uint32_t (&by_byte)[256]) {
  uint32_t bits[8] = {};
  for (unsigned s = 1; s < 256; ++s)
    if (by_byte[s] != run_miss) bits[s >> 5U] |= 1U << (s & 31U);
  for (const uint32_t word : bits)
    if (!extra_.push_back(word)) return false;
  return true;
}

// A set with many runs of bytes with one outcome keeps its shared table:
// its root entry (a node's offset in the pool, rebased when the block is
// written), then the bitmap of the bytes a member takes.
bool pattern_compiler::add_tree_outcomes(build_state &made, bool unclosed_at_end, uint32_t root,
                                         const uint64_t *hits) {
  made.kind = state_set_tree;
  made.byte = unclosed_at_end ? 1 : 0;
  if (!extra_.push_back(root)) return false;
  for (int i = 0; i < 4; ++i)
    if (!extra_.push_back(static_cast<uint32_t>(hits[i])) || !extra_.push_back(static_cast<uint32_t>(hits[i] >> 32U)))
      return false;
  return true;
}

bool pattern_compiler::add_bounded_outcomes(const uint32_t (&by_byte)[256], uint32_t runs) {
  unsigned char last[256] = {};
  uint32_t k = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (b == 255 || by_byte[b + 1] != by_byte[b]) {
      if (!extra_.push_back(by_byte[b])) return false;
      last[k++] = static_cast<unsigned char>(b);
    }
  }
  for (uint32_t w = 0; w < (runs + 3) / 4; ++w) {
    unsigned char four[4] = {255, 255, 255, 255};
    for (uint32_t i = 0; i < 4 && 4 * w + i < runs; ++i) four[i] = last[4 * w + i];
    uint32_t word = 0;
    std::memcpy(&word, four, sizeof word);
    if (!extra_.push_back(word)) return false;
  }
  return true;
}

// The next position after q, itself standing outside a set, where a state
// can start: one byte on, or past a set's ']' as the scan pairs it. Every
// walk stops only at such positions (bracket_set.h). An unclosed set ends
// the scan: nothing after its '[' starts a state but the pattern's end.
uint32_t pattern_compiler::next_state_start(uint32_t q) const {
  if (q < length_ && pattern_[q] == '[') {
    const unsigned char *close = scan_set_close(pattern_ + q);
    return close == nullptr ? length_ : static_cast<uint32_t>(close - pattern_) + 1;
  }
  return q + 1;
}

bool pattern_compiler::start_text_keys() {
  for (int k = 0; k < 2; ++k) {
    // The powers as two tables, of the 64 below 64 and of the multiples
    // of 64: two products a power, and a word a pattern byte less.
    if (!prefix_hash_[k].assign(std::size_t{length_} + 1, 0) ||
        !power_[k].assign(power_steps + std::size_t{length_} / power_steps + 1, 1))
      return false;
    for (uint32_t i = 0; i < length_; ++i)
      prefix_hash_[k][i + 1] = add_mod(mul_mod(prefix_hash_[k][i], base[k], k), pattern_[i], k);
    for (uint32_t i = 1; i < power_steps; ++i) power_[k][i] = mul_mod(power_[k][i - 1], base[k], k);
    const uint32_t step = mul_mod(power_[k][power_steps - 1], base[k], k);
    for (std::size_t i = power_steps + 1; i < power_[k].size(); ++i) power_[k][i] = mul_mod(power_[k][i - 1], step, k);
  }
  text_keys_ = true;
  // A node's parent comes before it.
  for (int k = 0; k < 2; ++k)
    if (!node_key_[k].assign(1, prefix_hash_[k][length_])) return false;
  for (std::size_t id = 1; id < nodes_.size(); ++id)
    if (!hash_rest(static_cast<uint32_t>(id))) return false;
  // At most three quarters full with every position that can start a
  // state (those are keyed, below) and a few extra states: a probe that
  // meets another text compares its length first, so the longer runs cost
  // little, and the table is the largest part of the keys' memory.
  const std::size_t slots = power_of_two_at_least((4 * state_starts_ + 2) / 3 + 64);
  if (!keys_.assign(slots, none)) return false;
  // Only positions that can start a state are keyed: those the group scan
  // stands at outside a bracket set. A position inside a set (between its
  // '[' and the ']' the scan pairs with it) never starts one, and its text,
  // read from there, is not what the set's bytes are; keyed, it could lend
  // its state to a real text that spells the same bytes.
  // From the end back, so that the positions a comparison goes on to already
  // have their class (same_text): each is compared in a few steps, however
  // many positions spell one long text.
  if (!text_class_.assign(start_slots_, none)) return false;
  auto index = static_cast<uint32_t>(state_starts_);
  for (uint32_t q = length_ + 1; q-- > 0;) {
    if (!state_start(q)) continue;
    --index;  // start_index(q) where starts are counted
    const place at{q, canonical_node(q)};
    uint32_t hash[2];
    hash_text(at, hash);
    // Positions that spell one text share the first keyed one's key.
    const uint32_t *found = find_text(at, hash, text_length(at));
    if (out_of_budget_ || (found == nullptr && !add_key(position_key | q, hash))) return false;
    text_class_[starts_dense_ ? q : index] = found == nullptr ? q : *found & ~position_key;
  }
  return true;
}

// A text's hash is its node's key less the prefix before the place,
// shifted by the text's length: one power a hash. A node's key is the hash
// its text would have from the start of the pattern's prefix table, that is
// its piece's prefix hash shifted by its rest, plus the hash of that rest
// (what its parent's text is from the resume on), made after its parent's.
bool pattern_compiler::hash_rest(uint32_t id) {
  const chain_node &n = nodes_[id];
  const uint32_t from = resume(n);
  for (int k = 0; k < 2; ++k) {
    const uint32_t piece = sub_mod(prefix_hash_[k][n.end], prefix_hash_[k][from], k);
    if (!node_key_[k].push_back(add_mod(mul_mod(piece, power(k, n.rest_length), k), node_key_[k][n.parent], k)))
      return false;
  }
  return true;
}

uint32_t pattern_compiler::power(int k, uint32_t n) const {
  return mul_mod(power_[k][power_steps + n / power_steps], power_[k][n % power_steps], k);
}

void pattern_compiler::hash_text(const place &at, uint32_t (&hash)[2]) const {
  const uint32_t length = text_length(at);
  for (int k = 0; k < 2; ++k)
    hash[k] = sub_mod(node_key_[k][at.node], mul_mod(prefix_hash_[k][at.q], power(k, length), k), k);
}

// Byte by byte, until both texts go on from the same place: alternatives
// of one group that spell the same text meet where the group ends.
// Each byte compared is work the budget pays for; false, with the budget
// spent, when it runs out.
bool pattern_compiler::same_text(place a, place b) {
  chain_cursor x{this, a};
  chain_cursor y{this, b};
  for (;;) {
    if (x.at == y.at) return true;
    // Two keyed positions: their classes are exact, each made by comparing
    // texts to the end.
    const uint32_t cx = text_class(x.at);
    if (cx != none) {
      const uint32_t cy = text_class(y.at);
      if (cy != none) return cx == cy;
    }
    if (!spend(1)) return false;
    const unsigned char c = x.take();
    if (c != y.take()) return false;
    if (c == '\0') return true;
  }
}

pattern_compiler::place pattern_compiler::key_place(uint32_t value) const {
  return (value & position_key) != 0 ? place{value & ~position_key, canonical_node(value & ~position_key)}
                                     : states_[value].at;
}

// A slot holds only its value: the length and hash of the text it keys are
// made again from its place when a probe meets it, two products each, so
// that the keys take 4 bytes a slot.
uint32_t *pattern_compiler::find_text(const place &at, const uint32_t (&hash)[2], uint32_t length) {
  const std::size_t mask = keys_.size() - 1;
  for (std::size_t i = mix(hash[0], hash[1]) & mask; keys_[i] != none; i = (i + 1) & mask) {
    const place other = key_place(keys_[i]);
    if (text_length(other) != length) continue;
    uint32_t other_hash[2];
    hash_text(other, other_hash);
    if (other_hash[0] != hash[0] || other_hash[1] != hash[1]) continue;
    if (same_text(at, other)) return &keys_[i];
    if (out_of_budget_) return nullptr;
  }
  return nullptr;
}

bool pattern_compiler::add_key(uint32_t value, const uint32_t (&hash)[2]) {
  if (4 * (key_count_ + 1) > 3 * keys_.size()) {
    heap_array<uint32_t> old;
    if (!old.assign(keys_.size(), none)) return false;
    for (std::size_t i = 0; i < keys_.size(); ++i) old[i] = keys_[i];
    if (!keys_.assign(2 * old.size(), none)) return false;
    key_count_ = 0;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (old[i] == none) continue;
      uint32_t old_hash[2];
      hash_text(key_place(old[i]), old_hash);
      if (!add_key(old[i], old_hash)) return false;
    }
  }
  const std::size_t mask = keys_.size() - 1;
  std::size_t i = mix(hash[0], hash[1]) & mask;
  while (keys_[i] != none) i = (i + 1) & mask;
  keys_[i] = value;
  ++key_count_;
  return true;
}

pattern_compiler::outcome pattern_compiler::compile(const unsigned char *pattern, std::size_t length,
                                                    std::size_t budget) {
  if (length >= position_key) return out_of_memory;
  pattern_ = pattern;
  length_ = static_cast<uint32_t>(length);
  budget_ = budget;
  work_budget_ = budget == SIZE_MAX ? SIZE_MAX : extra_work_budget(length);
  extra_work_ = 0;
  extra_states_ = 0;
  extra_edges_ = 0;
  if (!tree_.read(pattern, length) || !make_chain_nodes()) return out_of_memory;
  const std::size_t words = (std::size_t{length_} + 1 + 63) / 64;
  if (!state_start_.assign(words, 0) || !starts_before_.assign(words, 0)) return out_of_memory;
  // The pattern's own states start only where a state can, and its sets'
  // readings mostly at their members: room for those at once, so that long
  // patterns do not leave copies behind while these arrays grow.
  std::size_t starts = 0;
  std::size_t sets = 0;
  for (uint32_t q = 0; q <= length_; q = next_state_start(q)) {
    state_start_[q >> 6U] |= uint64_t{1} << (q & 63U);
    ++starts;
    sets += q < length_ && pattern_[q] == '[' ? 1 : 0;
  }
  state_starts_ = starts;
  // Where nearly every position can start a state, as without sets, the
  // tables kept by start are kept by position: counting would save little.
  const std::size_t positions = static_cast<std::size_t>(length_) + 1;
  starts_dense_ = 8 * starts >= 7 * positions;
  start_slots_ = starts_dense_ ? positions : starts;
  for (std::size_t w = 1; w < words && !starts_dense_; ++w)
    starts_before_[w] = starts_before_[w - 1] + bits_in(state_start_[w - 1]);
  if (!position_state_.assign(start_slots_, none)) return out_of_memory;
  if (!states_.reserve(starts + 1) || (sets != 0 && !readings_.reserve(sets))) return out_of_memory;
  // Text keys start when the first place off the pattern's own positions is
  // met (state_for): only a set that a range stretches, with a group, leads
  // there, and other patterns need none of their memory.
  start_ = state_for(place{0, 0});
  if (start_ == none) return out_of_budget_ ? refused : out_of_memory;
  // Breadth first: a state is explored once, after everything it was reached from.
  for (std::size_t id = 0; id < states_.size(); ++id)
    if (!explore(static_cast<uint32_t>(id))) return out_of_budget_ ? refused : out_of_memory;
  release_exploration();
  alias_single_groups();
  return number_states() ? compiled : out_of_memory;
}

// What only exploring needs goes before the states are numbered and the
// block is made, so that the two never hold memory at once.
void pattern_compiler::release_exploration() {
  tree_.release();
  nodes_.release();
  node_slots_.release();
  alternative_node_.release();
  position_state_.release();
  state_start_.release();
  starts_before_.release();
  listed_by_.release();
  readings_.release();
  hit_sets_.release();
  hit_slots_.release();
  reading_by_position_.release();
  reading_slots_.release();
  end_by_position_.release();
  pending_.release();
  end_places_.release();
  end_slots_.release();
  keys_.release();
  text_class_.release();
  key_count_ = 0;
  for (int k = 0; k < 2; ++k) {
    prefix_hash_[k].release();
    node_key_[k].release();
    power_[k].release();
  }
}

// Inside a branch, a group with one text to go on in is that text, and
// states that lead to it can go straight there. Not so for the group that
// starts the first branch: before it, an unclosed set or group gives -1 as
// it is, after it 1. The walk before the first branch follows the states
// that consume a byte from the start state; the groups it reaches stay.
void pattern_compiler::alias_single_groups() {
  if (!mark_before_branch()) return;  // without memory nothing is aliased: still exact
  for (std::size_t s = 0; s < states_.size(); ++s) {
    build_state &st = states_[s];
    if (st.kind == state_group && st.next == 1 && !st.before_branch) {
      st.kind = state_alias;
      st.next = extra_[st.extra];
    }
  }
}

bool pattern_compiler::mark_before_branch() {
  heap_array<uint32_t> todo;
  if (!todo.push_back(start_)) return false;
  while (todo.size() != 0) {
    build_state &st = states_[todo.back()];
    todo.pop_back();
    if (st.before_branch) continue;
    st.before_branch = true;
    if (st.kind == state_byte || st.kind == state_any || (st.kind == state_set && st.next != none)) {
      if (!todo.push_back(st.next)) return false;
    } else if (st.kind == state_set_bounds) {
      for (uint32_t k = 0; k < st.next; ++k) {
        const uint32_t o = extra_[st.extra + k];
        if (o < run_unclosed && !todo.push_back(o)) return false;
      }
    } else if (st.kind == state_set_tree && !tree_targets(extra_[st.extra], 256, 0, extra_.data() + st.extra + 1, todo)) {
      return false;
    }
  }
  return true;
}

// The states that the bytes taken among the `size` from `low` lead to,
// under a table entry: one for each value, however many bytes it covers.
bool pattern_compiler::tree_targets(uint32_t entry, unsigned size, unsigned low, const uint32_t *taken,
                                    heap_array<uint32_t> &todo) const {
  if (entry >= tree_value) {
    if (entry == tree_value) return true;  // the text ends first
    bool any = false;
    for (unsigned b = low; b < low + size && !any; ++b) any = b != 0 && ((taken[b >> 5U] >> (b & 31U)) & 1U) != 0;
    return !any || todo.push_back(end_state_[entry - tree_value - 1]);
  }
  for (unsigned i = 0; i < outcome_trees::width; ++i)
    if (!tree_targets(trees_.node(entry)[i], size / 4, low + i * (size / 4), taken, todo)) return false;
  return true;
}

// The state that id stands for, past aliases. An alias goes on in a shorter
// text, so the chain ends; each alias on the way is pointed at its end, so
// that nested groups `{{{a}}}` cost linear time.
uint32_t pattern_compiler::resolve(uint32_t id) {
  uint32_t end = id;
  while (states_[end].kind == state_alias) end = states_[end].next;
  while (states_[id].kind == state_alias) {
    const uint32_t next = states_[id].next;
    states_[id].next = end;
    id = next;
  }
  return end;
}

// Where a state goes in the numbering. Only groups and stars step to other
// states without consuming a byte, always to a shorter text: they come
// first, by decreasing text length, so that every such step goes to a higher
// number. The states that consume a byte or end the search follow, grouped
// by kind, so that match meets the same kind many times in a row and the
// branch on it is predicted.
std::size_t pattern_compiler::number_bucket(const build_state &st) const {
  if (st.kind == state_group || st.kind == state_star) return length_ - st.length;
  constexpr state_kind in_order[] = {state_byte,       state_any, state_set,      state_set_tree,
                                     state_set_bounds, state_end, state_star_last};
  std::size_t rank = 0;
  while (rank < sizeof in_order / sizeof in_order[0] && in_order[rank] != st.kind) ++rank;
  return std::size_t{length_} + 1 + rank;
}

// A counting sort by bucket; aliases take their target's number.
bool pattern_compiler::number_states() {
  heap_array<uint32_t> next_number;
  if (!next_number.assign(std::size_t{length_} + 10, 0) || !number_.assign(states_.size(), none)) return false;
  numbered_ = 0;
  for (std::size_t id = 0; id < states_.size(); ++id) {
    if (states_[id].kind == state_alias) continue;
    ++next_number[number_bucket(states_[id]) + 1];
    ++numbered_;
  }
  for (std::size_t b = 1; b < next_number.size(); ++b) next_number[b] += next_number[b - 1];
  for (std::size_t id = 0; id < states_.size(); ++id)
    if (states_[id].kind != state_alias) number_[id] = next_number[number_bucket(states_[id])]++;
  for (std::size_t id = 0; id < states_.size(); ++id)
    if (states_[id].kind == state_alias) number_[id] = number_[resolve(static_cast<uint32_t>(id))];
  return numbered_ < tree_value && plan_trees();
}

// Only the table nodes that some set's table reaches go into the block,
// after extra_, each once.
bool pattern_compiler::plan_trees() {
  if (!node_place_.assign(trees_.size() / outcome_trees::width, none)) return false;
  node_order_.clear();
  tree_words_ = 0;
  for (std::size_t id = 0; id < states_.size(); ++id)
    if (states_[id].kind == state_set_tree && !place_nodes(extra_[states_[id].extra])) return false;
  return extra_.size() + tree_words_ + 1 + end_state_.size() < tree_value;
}

// Places the nodes under entry, the entry's own first; at most four deep.
bool pattern_compiler::place_nodes(uint32_t entry) {
  if (entry >= tree_value || node_place_[entry / outcome_trees::width] != none) return true;
  node_place_[entry / outcome_trees::width] = static_cast<uint32_t>(extra_.size() + tree_words_);
  tree_words_ += outcome_trees::width;
  if (!node_order_.push_back(entry)) return false;
  for (uint32_t i = 0; i < outcome_trees::width; ++i)
    if (!place_nodes(trees_.node(entry)[i])) return false;
  return true;
}

// The values of the `size` bytes from `low` under entry, into out[low...].
void pattern_compiler::table_values(uint32_t entry, unsigned size, unsigned low, uint32_t (&out)[256]) const {
  if (entry >= tree_value) {
    for (unsigned b = low; b < low + size; ++b) out[b] = entry - tree_value;
    return;
  }
  for (unsigned i = 0; i < outcome_trees::width; ++i)
    table_values(trees_.node(entry)[i], size / 4, low + i * (size / 4), out);
}

pattern_compiler::parts pattern_compiler::compiled_parts() const {
  parts p{numbered_, 0, tree_words_ / outcome_trees::width, end_state_.size()};
  for (std::size_t id = 0; id < states_.size(); ++id)
    if (states_[id].kind == state_group) p.edges += states_[id].next;
  return p;
}

std::size_t pattern_compiler::size() const {
  return sizeof(compiled_pattern) + numbered_ * sizeof(program_state) +
         (extra_.size() + tree_words_ + end_map_words()) * sizeof(uint32_t);
}

// The table nodes, their offsets rebased, and the end map, after extra_.
void pattern_compiler::write_tables(uint32_t *extra) const {
  for (std::size_t k = 0; k < node_order_.size(); ++k) {
    const uint32_t node = node_order_[k];
    uint32_t *to = extra + node_place_[node / outcome_trees::width];
    for (uint32_t i = 0; i < outcome_trees::width; ++i) {
      const uint32_t w = trees_.node(node)[i];
      to[i] = w < tree_value ? node_place_[w / outcome_trees::width] : w;
    }
  }
  if (end_map_words() == 0) return;
  const std::size_t end_map = extra_.size() + tree_words_;
  extra[end_map] = run_unclosed;
  for (std::size_t code = 1; code <= end_state_.size(); ++code) {
    const uint32_t st = end_state_[code - 1];
    extra[end_map + code] = st == none ? run_miss : number_[st];
  }
}

void pattern_compiler::write(void *out) const {
  auto *header = static_cast<compiled_pattern *>(out);
  const std::size_t end_map = extra_.size() + tree_words_;
  *header = compiled_pattern{static_cast<uint32_t>(numbered_), number_[start_],
                             static_cast<uint32_t>(end_map + end_map_words()), static_cast<uint32_t>(end_map)};
  auto *states = reinterpret_cast<program_state *>(header + 1);
  auto *extra = reinterpret_cast<uint32_t *>(states + numbered_);
  for (std::size_t i = 0; i < extra_.size(); ++i) extra[i] = extra_[i];
  write_tables(extra);
  for (std::size_t id = 0; id < states_.size(); ++id) {
    const build_state &s = states_[id];
    if (s.kind == state_alias) continue;
    program_state &w = states[number_[id]];
    w = program_state{s.kind, s.byte, 0, s.next, s.extra};
    switch (s.kind) {
      case state_byte:
      case state_any:
      case state_star:
        w.next = number_[s.next];
        break;
      case state_set:
        if (s.next != none) w.next = number_[s.next];
        break;
      case state_group:
        for (uint32_t k = 0; k < s.next; ++k) extra[s.extra + k] = number_[extra_[s.extra + k]];
        break;
      case state_set_tree:
        if (extra_[s.extra] < tree_value) extra[s.extra] = node_place_[extra_[s.extra] / outcome_trees::width];
        break;
      case state_set_bounds:
        for (uint32_t k = 0; k < s.next; ++k) {
          const uint32_t o = extra_[s.extra + k];
          if (o < run_unclosed) extra[s.extra + k] = number_[o];
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace fns
