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
  const alternative &a = tree_.alt(alt);
  const chain_node &around = nodes_[parent];
  const chain_node n{alt, parent, a.end, a.close + 1, around.end - (a.close + 1) + around.rest_length,
                     settle(place{a.close + 1, parent})};
  if (!nodes_.push_back(n)) return none;
  if (text_keys_ && !hash_rest(static_cast<uint32_t>(nodes_.size() - 1))) return none;
  node_slots_[i] = static_cast<uint32_t>(nodes_.size() - 1);
  ++other_nodes_;
  return node_slots_[i];
}

uint32_t pattern_compiler::own_node(uint32_t alt, uint32_t parent) {
  const alternative &a = tree_.alt(alt);
  const chain_node &around = nodes_[parent];
  const chain_node n{alt, parent, a.end, a.close + 1, around.end - (a.close + 1) + around.rest_length,
                     settle(place{a.close + 1, parent})};
  if (nodes_.size() >= none || !nodes_.push_back(n)) return none;
  return static_cast<uint32_t>(nodes_.size() - 1);
}

bool pattern_compiler::make_chain_nodes() {
  if (!nodes_.push_back(chain_node{none, none, length_, length_, 0, place{length_, 0}}) ||
      !alternative_node_.assign(tree_.alternative_count(), none))
    return false;
  // An alternative's group lies inside the alternative around it, which was
  // laid out first.
  for (uint32_t a = 0; a < tree_.alternative_count(); ++a) {
    const uint32_t around = tree_.alt(a).parent;
    const uint32_t node = own_node(a, around == group_tree::no_alternative ? 0 : alternative_node_[around]);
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
  const bool own_position = at.node == canonical_node(at.q);
  if (own_position && position_state_[at.q] != none) return position_state_[at.q];
  // Without groups every place is one of the pattern's own positions, and
  // their texts, the pattern's suffixes, all differ.
  if (!text_keys_) {
    if (own_position) return position_state_[at.q] = new_state(at);
    if (!start_text_keys()) return none;
  }
  uint32_t hash[2];
  hash_text(at, hash);
  const uint32_t length = text_length(at);
  if (const uint32_t *found = find_text(at, hash, length)) {
    uint32_t id = *found;
    if ((id & position_key) != 0) {
      // The first position that spells this text stands for all of them.
      const uint32_t q = id & ~position_key;
      if (position_state_[q] == none) position_state_[q] = new_state(place{q, canonical_node(q)});
      id = position_state_[q];
    }
    if (own_position) position_state_[at.q] = id;
    return id;
  }
  // Every position's text is keyed: this one spells none of them.
  if (extra_states_ >= budget_) {
    out_of_budget_ = true;
    return none;
  }
  const uint32_t id = new_state(at);
  if (id == none || !add_key(keyed_text{{hash[0], hash[1]}, length, id})) return none;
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
  for (uint32_t k = 0; k < group.count; ++k) {
    const uint32_t alt = group.first + k;
    const uint32_t node = node_for(alt, at.node);
    if (node == none) return false;
    const uint32_t target = state_for(place{tree_.alt(alt).start, node});
    if (target == none) return false;
    if (!edge_listed(id, target)) {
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

// Bytes that the pattern holds each stand alone, and the bytes between two
// of them form one class: every decision in reading a set compares the byte
// with a pattern byte, so the bytes of one class read every set alike.
void pattern_compiler::make_byte_classes() {
  bool present[256] = {};
  for (uint32_t q = 0; q < length_; ++q) present[pattern_[q]] = true;
  class_count_ = 0;
  for (unsigned s = 0; s < 256; ++s)
    if (s == 0 || present[s] || present[s - 1]) class_first_[class_count_++] = static_cast<uint16_t>(s);
  class_first_[class_count_] = 256;
}

// Reads the set whose members start at `members` for byte s (of class
// cls). A set that a range stretches can read on through the texts of many
// others, as in `*[hz-]*[hz-]...`, or out of many alternatives into the same
// rest, as in `{[ab-],[ac-],...}qqq...`; what is left of such a reading
// depends only on where it stands and on whether a range there would be
// taken. That is remembered where readings from different sets meet: at a
// '[' that opens a set of its own (another set state's reading passes
// there) and where a reading leaves its piece for the text after the group.
// So each stretch of text is read through once per class, not once per set;
// the '['s inside one set (`[\x01-[[[...]`) are not such points, and noting
// each of them would only cost memory.
pattern_compiler::set_outcome pattern_compiler::read_set(const place &members, unsigned char s, uint16_t cls,
                                                          bool range_taken) {
  // It starts where readings meet (set_outcomes), so its start is
  // remembered too.
  chain_cursor cursor{this, members, true};
  set_reader reader{s, range_taken};
  set_outcome out{set_reading, members};
  int hits = 0;
  path_.clear();
  for (;;) {
    const bool meeting_point =
        cursor.left_piece || (!at_end(cursor.at) && pattern_[cursor.at.q] == '[' && state_start_[cursor.at.q] != 0);
    cursor.left_piece = false;
    if (meeting_point) {
      const set_memo_key key{cursor.at.q, cursor.at.node, cls, reader.range_would_be_taken()};
      if (const set_memo *known = find_memo(key)) {
        hits = reader.hits() + (known->hit_after ? 1 : 0);
        out.end = known->end;
        out.result = known->unclosed ? set_unclosed : hits > 0 ? set_hit : set_miss;
        break;
      }
      if (!path_.push_back(memo_point{key, reader.hits()})) return set_outcome{set_reading, members};
    }
    out.result = reader.step(cursor);
    if (out.result != set_reading) {
      out.end = cursor.at;
      hits = reader.hits();
      break;
    }
  }
  for (std::size_t k = 0; k < path_.size(); ++k)
    if (!add_memo(set_memo{path_[k].key, out.end, out.result == set_unclosed, hits > path_[k].hits}))
      return set_outcome{set_reading, members};
  return out;
}

const pattern_compiler::set_memo *pattern_compiler::find_memo(const set_memo_key &key) const {
  if (memo_.size() == 0) return nullptr;
  const std::size_t mask = memo_.size() - 1;
  for (std::size_t i = key.hash() & mask; memo_[i].key.q != none; i = (i + 1) & mask)
    if (memo_[i].key == key) return &memo_[i];
  return nullptr;
}

bool pattern_compiler::add_memo(const set_memo &entry) {
  if (2 * (memo_count_ + 1) > memo_.size()) {
    heap_array<set_memo> old;
    const set_memo empty{{none, 0, 0, false}, {0, 0}, false, false};
    if (!old.assign(memo_.size(), empty)) return false;
    for (std::size_t i = 0; i < memo_.size(); ++i) old[i] = memo_[i];
    if (!memo_.assign(memo_.size() < 64 ? 64 : 2 * memo_.size(), empty)) return false;
    memo_count_ = 0;
    for (std::size_t i = 0; i < old.size(); ++i)
      if (old[i].key.q != none && !add_memo(old[i])) return false;
  }
  const std::size_t mask = memo_.size() - 1;
  std::size_t i = entry.key.hash() & mask;
  while (memo_[i].key.q != none) i = (i + 1) & mask;
  memo_[i] = entry;
  ++memo_count_;
  return true;
}

// A set is read here for every byte at once, and match then only looks its
// outcome up: run_miss, run_unclosed or the state after it. Bytes that read
// the same members so far move on together, as bitsets: those for which a
// range would be taken and the others, at each member; a '-' sends the first
// past its upper bound. So a set costs its extent in steps of a few words,
// however many bytes the pattern tells apart. Where the reading meets others
// (read_set), each byte class still reading goes on through read_set, which
// remembers what it learns there.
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
  byte_bits without(const byte_bits &o) const {
    byte_bits r;
    for (int i = 0; i < 4; ++i) r.w[i] = w[i] & ~o.w[i];
    return r;
  }
};

// Whether the bytes still reading fall in so few classes that going on
// class by class through what is remembered is cheaper than reading on
// together (each class remembered costs an entry at every meeting point).
// Many classes read on together the first time they meet a point, and go
// class by class only when another reading comes there again: one reading
// of every byte through `[a-][a-]...` stays one pass, many readings into
// the same rest (`{[ab-],[ac-],...}qqq...`) share what the second learnt.
bool pattern_compiler::few_classes(const byte_bits &reading) const {
  uint32_t classes = 0;
  for (uint16_t cl = 0; cl < class_count_; ++cl)
    if (reading.has(class_first_[cl]) && ++classes > memo_classes) return false;
  return true;
}

// Where a reading of many bytes stands at `at`, having read `before` last:
// whether the bytes still reading go on class by class from here.
bool pattern_compiler::reads_by_class_at(const place &at, const place &before, unsigned char c,
                                         const byte_bits &reading) {
  if (at.node == before.node && (c != '[' || state_start_[at.q] == 0)) return false;
  if (met_[at.q] != 0 || few_classes(reading)) return true;
  met_[at.q] = 1;
  return false;
}

// A reading of every byte at once, step by step.
struct pattern_compiler::set_sweep {
  pattern_compiler &c;
  uint32_t (&outcome)[256];
  place ends[256] = {};
  uint32_t end_state[256] = {};
  uint32_t end_count = 0;
  byte_bits taking[3] = {};  // by step, mod 3: bytes for which a range there would be taken
  byte_bits plain[3] = {};   // and the others
  byte_bits hit = {};        // bytes that some member took so far

  // The state after the set's ']' at end, each end's made once.
  bool state_after(const place &end, uint32_t &o) {
    uint32_t k = 0;
    while (k < end_count && !(ends[k] == end)) ++k;
    if (k == end_count) {
      if (end_count == 256) return (o = c.state_for(end)) != none;
      ends[end_count] = end;
      if ((end_state[end_count++] = c.state_for(end)) == none) return false;
    }
    o = end_state[k];
    return true;
  }
  void mark(const byte_bits &bytes, uint32_t o) {
    for (unsigned b = 0; b < 256; ++b)
      if (bytes.has(b)) outcome[b] = o;
  }
  // The bytes still reading, one class at a time through read_set.
  bool by_class(const place &at, const byte_bits &reading, const byte_bits &taken) {
    for (uint16_t cl = 0; cl < c.class_count_; ++cl) {
      const unsigned s = c.class_first_[cl];
      if (!reading.has(s)) continue;
      const set_outcome r = c.read_set(at, static_cast<unsigned char>(s), cl, taken.has(s));
      if (r.result == set_reading) return false;  // out of memory
      uint32_t o = run_unclosed;
      if (r.result == set_miss && !hit.has(s)) o = run_miss;
      else if (r.result != set_unclosed && !state_after(r.end, o)) return false;
      for (unsigned b = s; b < c.class_first_[cl + 1]; ++b) outcome[b] = o;
    }
    return true;
  }
  // A ']': the set ends for every byte still reading.
  bool closing(const place &after, const byte_bits &reading) {
    uint32_t o = run_miss;
    if (!(reading & hit).empty() && !state_after(after, o)) return false;
    mark(reading & hit, o);
    mark(reading.without(hit), run_miss);
    return true;
  }
  // A '-': a range for the bytes that take it, its upper bound consumed.
  void dash(uint32_t k, const place &after) {
    const byte_bits &f = taking[k % 3];
    if (!f.empty()) {
      const unsigned char upper = c.at_end(after) ? '\0' : c.pattern_[after.q];
      if (upper == '\0') {
        mark(f, run_unclosed);
      } else {
        hit |= f & byte_bits::below(upper + 1U);
        taking[(k + 2) % 3] |= f;
      }
    }
    plain[(k + 1) % 3] |= plain[k % 3];
  }
  // An ordinary member m: the new lower bound.
  void member(uint32_t k, unsigned char m, const byte_bits &reading) {
    if (reading.has(m)) hit.set(m);
    const byte_bits lower = byte_bits::below(m);
    taking[(k + 1) % 3] |= reading.without(lower);
    plain[(k + 1) % 3] |= reading & lower;
  }
  bool nothing_after(uint32_t k) const {
    return taking[(k + 1) % 3].empty() && plain[(k + 1) % 3].empty() && taking[(k + 2) % 3].empty();
  }
};

bool pattern_compiler::set_outcomes(const place &members, uint32_t (&outcome)[256]) {
  set_sweep sweep{*this, outcome, {}, {}, 0, {}, {}, {}};
  sweep.plain[0] = byte_bits::below(256);
  place at = members;
  place before = members;
  for (uint32_t k = 0;; ++k) {
    const byte_bits reading = sweep.taking[k % 3] | sweep.plain[k % 3];
    const bool ended = at_end(at);
    const unsigned char c = ended ? '\0' : pattern_[at.q];
    const place after = ended ? at : settle(place{at.q + 1, at.node});
    bool ok = true;
    if (reading.empty()) {
      if (sweep.nothing_after(k)) return true;
    } else if (k > 0 && reads_by_class_at(at, before, c, reading)) {
      ok = sweep.by_class(at, reading, sweep.taking[k % 3]);
    } else if (c == '\0') {
      sweep.mark(reading, run_unclosed);
    } else if (c == ']') {
      ok = sweep.closing(after, reading);
    } else if (c == '-') {
      sweep.dash(k, after);
    } else {
      sweep.member(k, c, reading);
    }
    if (!ok) return false;
    sweep.taking[k % 3].clear();
    sweep.plain[k % 3].clear();
    before = at;
    at = after;
  }
}

// Most sets end at one place whatever the byte: a bitmap of the bytes they
// take. The others keep runs of bytes with the same outcome.
bool pattern_compiler::explore_set(uint32_t id, const place &members) {
  uint32_t outcome[256];
  for (uint32_t &o : outcome) o = run_miss;
  if (!set_outcomes(members, outcome)) return false;
  bool all_unclosed = true;
  bool one_end = outcome[0] == run_miss || outcome[0] == run_unclosed;
  uint32_t hit = none;
  for (unsigned s = 0; s < 256; ++s) {
    const uint32_t o = outcome[s];
    all_unclosed = all_unclosed && o == run_unclosed;
    if (s == 0 || o == run_miss) continue;
    if (o == run_unclosed || (hit != none && o != hit)) one_end = false;
    hit = o;
  }
  build_state made{states_[id].at, states_[id].length, state_set, 0, false, hit, static_cast<uint32_t>(extra_.size())};
  if (all_unclosed) {
    made.kind = state_unclosed;
  } else if (one_end) {
    made.byte = outcome[0] == run_unclosed ? 1 : 0;
    if (!add_bitmap(outcome)) return false;
  } else if (!add_stretched_outcomes(made, outcome)) {
    return false;
  }
  states_[id] = made;
  return true;
}

bool pattern_compiler::add_bitmap(const uint32_t (&outcome)[256]) {
  uint32_t bits[8] = {};
  for (unsigned s = 1; s < 256; ++s)
    if (outcome[s] != run_miss) bits[s >> 5U] |= 1U << (s & 31U);
  for (const uint32_t word : bits)
    if (!extra_.push_back(word)) return false;
  return true;
}

// By class or by runs of bytes with one outcome, whichever is smaller:
// classes are the whole pattern's, and one set rarely tells many apart.
bool pattern_compiler::add_stretched_outcomes(build_state &made, const uint32_t (&outcome)[256]) {
  uint32_t runs = 1;
  for (unsigned b = 1; b < 256; ++b) runs += outcome[b] != outcome[b - 1] ? 1 : 0;
  if (runs + (runs + 3) / 4 < class_count_) {
    made.kind = state_set_bounds;
    made.next = runs;
    return add_bounded_outcomes(outcome, runs);
  }
  made.kind = state_set_runs;
  made.next = class_count_;
  return add_class_outcomes(outcome);
}

bool pattern_compiler::add_bounded_outcomes(const uint32_t (&outcome)[256], uint32_t runs) {
  unsigned char last[256] = {};
  uint32_t k = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (b == 255 || outcome[b + 1] != outcome[b]) {
      if (!extra_.push_back(outcome[b])) return false;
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

bool pattern_compiler::add_class_outcomes(const uint32_t (&outcome)[256]) {
  for (uint16_t c = 0; c < class_count_; ++c)
    if (!extra_.push_back(outcome[class_first_[c]])) return false;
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
    if (!prefix_hash_[k].assign(std::size_t{length_} + 1, 0) || !power_[k].assign(std::size_t{length_} + 1, 1))
      return false;
    for (uint32_t i = 0; i < length_; ++i) {
      prefix_hash_[k][i + 1] = add_mod(mul_mod(prefix_hash_[k][i], base[k], k), pattern_[i], k);
      power_[k][i + 1] = mul_mod(power_[k][i], base[k], k);
    }
  }
  text_keys_ = true;
  // A node's parent comes before it.
  for (heap_array<uint32_t> &hashes : rest_hash_)
    if (!hashes.assign(1, 0)) return false;
  for (std::size_t id = 1; id < nodes_.size(); ++id)
    if (!hash_rest(static_cast<uint32_t>(id))) return false;
  // At most half full with every position and a few extra states.
  const std::size_t slots = power_of_two_at_least(2 * (std::size_t{length_} + 1) + 64);
  if (!keys_.assign(slots, keyed_text{{0, 0}, 0, none})) return false;
  // Only positions that can start a state are keyed: those the group scan
  // stands at outside a bracket set. A position inside a set (between its
  // '[' and the ']' the scan pairs with it) never starts one, and its text,
  // read from there, is not what the set's bytes are; keyed, it could lend
  // its state to a real text that spells the same bytes.
  for (uint32_t q = 0; q <= length_; q = next_state_start(q)) {
    const place at{q, canonical_node(q)};
    keyed_text key{{0, 0}, text_length(at), position_key | q};
    hash_text(at, key.hash);
    // Positions that spell one text share the first one's key.
    if (find_text(at, key.hash, key.length) == nullptr && !add_key(key)) return false;
  }
  return true;
}

// The hash of node id's rest, after every node before it has its own.
bool pattern_compiler::hash_rest(uint32_t id) {
  const chain_node &n = nodes_[id];
  const chain_node &around = nodes_[n.parent];
  for (int k = 0; k < 2; ++k) {
    const uint32_t piece = sub_mod(prefix_hash_[k][around.end],
                                   mul_mod(prefix_hash_[k][n.resume], power_[k][around.end - n.resume], k), k);
    if (!rest_hash_[k].push_back(
            add_mod(mul_mod(piece, power_[k][around.rest_length], k), rest_hash_[k][n.parent], k)))
      return false;
  }
  return true;
}

void pattern_compiler::hash_text(const place &at, uint32_t (&hash)[2]) const {
  const chain_node &n = nodes_[at.node];
  for (int k = 0; k < 2; ++k) {
    const uint32_t piece =
        sub_mod(prefix_hash_[k][n.end], mul_mod(prefix_hash_[k][at.q], power_[k][n.end - at.q], k), k);
    hash[k] = add_mod(mul_mod(piece, power_[k][n.rest_length], k), rest_hash_[k][at.node], k);
  }
}

// Byte by byte, until both texts go on from the same place: alternatives
// of one group that spell the same text meet where the group ends.
bool pattern_compiler::same_text(place a, place b) const {
  chain_cursor x{this, a};
  chain_cursor y{this, b};
  for (;;) {
    if (x.at == y.at) return true;
    const unsigned char c = x.take();
    if (c != y.take()) return false;
    if (c == '\0') return true;
  }
}

uint32_t *pattern_compiler::find_text(const place &at, const uint32_t (&hash)[2], uint32_t length) {
  const std::size_t mask = keys_.size() - 1;
  for (std::size_t i = mix(hash[0], hash[1]) & mask; keys_[i].value != none; i = (i + 1) & mask) {
    keyed_text &key = keys_[i];
    if (key.hash[0] != hash[0] || key.hash[1] != hash[1] || key.length != length) continue;
    const place other = (key.value & position_key) != 0
                            ? place{key.value & ~position_key, canonical_node(key.value & ~position_key)}
                            : states_[key.value].at;
    if (same_text(at, other)) return &key.value;
  }
  return nullptr;
}

bool pattern_compiler::add_key(const keyed_text &key) {
  if (2 * (key_count_ + 1) > keys_.size()) {
    heap_array<keyed_text> old;
    if (!old.assign(keys_.size(), keyed_text{{0, 0}, 0, none})) return false;
    for (std::size_t i = 0; i < keys_.size(); ++i) old[i] = keys_[i];
    if (!keys_.assign(2 * old.size(), keyed_text{{0, 0}, 0, none})) return false;
    key_count_ = 0;
    for (std::size_t i = 0; i < old.size(); ++i)
      if (old[i].value != none && !add_key(old[i])) return false;
  }
  const std::size_t mask = keys_.size() - 1;
  std::size_t i = mix(key.hash[0], key.hash[1]) & mask;
  while (keys_[i].value != none) i = (i + 1) & mask;
  keys_[i] = key;
  ++key_count_;
  return true;
}

pattern_compiler::outcome pattern_compiler::compile(const unsigned char *pattern, std::size_t length,
                                                    std::size_t budget) {
  if (length >= position_key) return out_of_memory;
  pattern_ = pattern;
  length_ = static_cast<uint32_t>(length);
  budget_ = budget;
  if (!tree_.read(pattern, length) || !make_chain_nodes() || !position_state_.assign(length + 1, none))
    return out_of_memory;
  make_byte_classes();
  if (!state_start_.assign(length + 1, 0) || !met_.assign(length + 1, 0)) return out_of_memory;
  for (uint32_t q = 0; q <= length_; q = next_state_start(q)) state_start_[q] = 1;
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
  met_.release();
  listed_by_.release();
  memo_.release();
  memo_count_ = 0;
  path_.release();
  keys_.release();
  key_count_ = 0;
  for (int k = 0; k < 2; ++k) {
    prefix_hash_[k].release();
    rest_hash_[k].release();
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
    } else if (st.kind == state_set_runs || st.kind == state_set_bounds) {
      for (uint32_t k = 0; k < st.next; ++k) {
        const uint32_t o = extra_[st.extra + k];
        if (o < run_unclosed && !todo.push_back(o)) return false;
      }
    }
  }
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
  constexpr state_kind in_order[] = {state_byte,       state_any, state_set,      state_set_runs,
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
  return true;
}

std::size_t pattern_compiler::size() const {
  return sizeof(compiled_pattern) + numbered_ * sizeof(program_state) + extra_.size() * sizeof(uint32_t);
}

void pattern_compiler::write(void *out) const {
  auto *header = static_cast<compiled_pattern *>(out);
  *header = compiled_pattern{static_cast<uint32_t>(numbered_), number_[start_], static_cast<uint32_t>(extra_.size()),
                             class_count_, {}};
  for (uint16_t c = 0; c < class_count_; ++c)
    for (unsigned s = class_first_[c]; s < class_first_[c + 1]; ++s) header->byte_class[s] = static_cast<uint8_t>(c);
  auto *states = reinterpret_cast<program_state *>(header + 1);
  auto *extra = reinterpret_cast<uint32_t *>(states + numbered_);
  for (std::size_t i = 0; i < extra_.size(); ++i) extra[i] = extra_[i];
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
      case state_set_runs:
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
