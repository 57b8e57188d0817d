// The general path, as a search over states instead of a recursion.
//
// A state is a string position i and a place in the text being matched: a
// pattern position p in the chain of a node K (group_layout.h). From a state
// the rules lead deterministically until a '*' or a '{'; there they branch
// (a '*' into "try the rest here" and "the same '*' one byte further", a '{'
// into one state per alternative). Once inside a branch, any result other
// than 0 is the answer 1, so the whole match is reachability: is some state
// reachable that ends in 1 or -1? Order of exploration does not matter, and a
// state seen once never needs a second look.
//
// No step goes back in the string, so the states are taken one string
// position at a time, like a set of threads in an automaton: the states of
// position i are closed under the steps that stay at i, and the ones that
// consume a byte fill position i + 1. Only two such sets are alive at once,
// so memory grows with the pattern, not with the name, and nothing recurses.
//
// Each place (p, K) gets a number: p itself when K is canonical(p), which is
// every place of a walk that entered each group it is in; a number above the
// pattern's length, handed out by a key table, otherwise. A place is queued
// at most once per string position, so the work is at most the number of
// places times the name's length, times the cost of one step (a bracket set
// read through, or one alternative per branch of a group).
#include "pattern/layered_match.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pattern/bracket_set.h"
#include "pattern/group_layout.h"
#include "pattern/key_table.h"

namespace fns {
namespace {

constexpr std::size_t inline_places = 2 * (inline_length + 1);

// A place in the text being matched.
struct place {
  int32_t p;
  int32_t node;
};

enum class outcome { open, found, failed };

class layered_search {
 public:
  layered_search(const unsigned char *string, const unsigned char *pattern, int32_t length)
      : string_(string), pattern_(pattern), length_(length) {}

  bool prepare();

  bool unclosed_group(int32_t p) const { return layout_.link(p) == no_group; }

  // Searches from place `from` at string position i; 1 or 0.
  int run(place from, std::size_t i);

 private:
  // Steps over the end of finished pieces.
  place settle(place at) const {
    while (at.node != 0 && at.p == layout_.node(at.node).end) {
      const chain_node &n = layout_.node(at.node);
      at = place{n.resume, n.parent};
    }
    return at;
  }
  bool at_end(const place &at) const { return at.node == 0 && at.p == length_; }

  // A cursor over the chain, for bracket sets that run across pieces.
  struct chain_cursor {
    const layered_search *search;
    place at;
    unsigned char take() {
      if (search->at_end(at)) return '\0';
      const unsigned char b = search->pattern_[at.p];
      at = search->settle(place{at.p + 1, at.node});
      return b;
    }
  };

  int32_t number(const place &at);
  place where(int32_t id) const {
    if (id <= length_) return place{id, layout_.canonical(id)};
    const table_key &k = odd_places_.key(id - length_ - 1);
    return place{k.a, k.b};
  }
  bool grow(std::size_t places);
  bool queue(std::size_t layer, const place &at);
  bool queue_id(std::size_t layer, int32_t id);
  outcome step(int32_t id, std::size_t i);
  outcome step_canonical(int32_t id, std::size_t i);
  outcome branch(const place &at, std::size_t i);

  const unsigned char *string_;
  const unsigned char *pattern_;
  int32_t length_;
  group_layout layout_;
  key_table<inline_length + 1> odd_places_;  // (p, node, 0) of places that are not canonical
  key_table<64> odd_nodes_;                  // (end, resume, parent) of nodes made while matching
  std::size_t places_ = 0;                   // room in the arrays below
  // queued_[l][id] == layer + 1 when id is queued for a layer of parity l.
  scratch_array<std::size_t, inline_places> queued_[2];
  scratch_array<int32_t, inline_places> queue_[2];
  std::size_t queue_size_[2] = {0, 0};
  bool out_of_memory_ = false;
  // For each canonical place before the pattern's end, the settled place one
  // byte on: the step every walk takes, worked out once.
  scratch_array<int32_t, inline_length + 1> after_;
  // For each '{' and ',' of a group: the settled place where the alternative
  // after it starts, in its canonical chain.
  scratch_array<int32_t, inline_length + 1> entry_;
};

bool layered_search::prepare() {
  const auto size = static_cast<std::size_t>(length_) + 1;
  if (!layout_.build(pattern_, length_) || !grow(size) || !after_.reserve(size, 0) || !entry_.reserve(size, 0))
    return false;
  for (int32_t p = 0; p < length_; ++p) {
    const int32_t id = number(settle(place{p + 1, layout_.canonical(p)}));
    if (id < 0) return false;
    after_[static_cast<std::size_t>(p)] = id;
  }
  for (int32_t p = 0; p < length_; ++p) {
    if (pattern_[p] != '{' || layout_.link(p) == no_group) continue;
    for (int32_t x = p;; x = layout_.link(x)) {
      const int32_t id = number(settle(place{x + 1, layout_.alternative_node(x)}));
      if (id < 0) return false;
      entry_[static_cast<std::size_t>(x)] = id;
      if (pattern_[layout_.link(x)] == '}') break;
    }
  }
  return true;
}

bool layered_search::grow(std::size_t places) {
  if (places <= places_) return true;
  std::size_t room = static_cast<std::size_t>(-1);
  for (int l = 0; l < 2; ++l) {
    if (!queued_[l].reserve(places, places_) || !queue_[l].reserve(places, queue_size_[l])) return false;
    if (queued_[l].capacity() < room) room = queued_[l].capacity();
    if (queue_[l].capacity() < room) room = queue_[l].capacity();
  }
  for (auto &marks : queued_)
    for (std::size_t id = places_; id < room; ++id) marks[id] = 0;
  places_ = room;
  return true;
}

int32_t layered_search::number(const place &at) {
  if (layout_.canonical(at.p) == at.node) return at.p;
  const int32_t odd = odd_places_.find_or_add(table_key{at.p, at.node, 0});
  if (odd < 0 || odd >= INT32_MAX - length_ - 1) return -1;
  const int32_t id = length_ + 1 + odd;
  if (!grow(static_cast<std::size_t>(id) + 1)) return -1;
  return id;
}

bool layered_search::queue_id(std::size_t layer, int32_t id) {
  const std::size_t l = layer & 1U;
  auto &mark = queued_[l][static_cast<std::size_t>(id)];
  if (mark == layer + 1) return true;
  mark = layer + 1;
  queue_[l][queue_size_[l]++] = id;
  return true;
}

bool layered_search::queue(std::size_t layer, const place &at) {
  const int32_t id = number(at);
  if (id < 0) {
    out_of_memory_ = true;
    return false;
  }
  return queue_id(layer, id);
}

// A '{' met at string position i in a chain that is not canonical (canonical
// places branch by lookup, in step_canonical): one state per alternative, each
// in a chain node made for it, or the answer when the group is unclosed (-1,
// which counts).
outcome layered_search::branch(const place &at, std::size_t i) {
  const int32_t first = layout_.link(at.p);
  if (first == no_group) return outcome::found;
  int32_t close = first;
  while (pattern_[close] != '}') close = layout_.link(close);
  for (int32_t x = at.p;; x = layout_.link(x)) {
    const int32_t end = layout_.link(x);
    const chain_node n = layout_.make_node(end, close + 1, at.node);
    const std::size_t before = odd_nodes_.size();
    const int32_t odd = odd_nodes_.find_or_add(table_key{n.end, n.resume, n.parent});
    if (odd < 0 || (odd_nodes_.size() != before && layout_.add_node(n) < 0)) {
      out_of_memory_ = true;
      return outcome::failed;
    }
    const int32_t node = layout_.node_count() - static_cast<int32_t>(odd_nodes_.size()) + odd;
    if (!queue(i, settle(place{x + 1, node}))) return outcome::failed;
    if (pattern_[end] == '}') return outcome::open;
  }
}

// A canonical place before the pattern's end, where every step is a lookup:
// the place one byte on and the alternatives' starts were worked out once.
outcome layered_search::step_canonical(int32_t id, std::size_t i) {
  const unsigned char s = string_[i];
  const unsigned char c = pattern_[id];
  const int32_t next = after_[static_cast<std::size_t>(id)];
  switch (c) {
    case '*':
      if (next == length_) return outcome::found;  // the pattern's end: (length_, 0) is numbered length_
      if (s == '\0') return outcome::open;
      queue_id(i, next);
      queue_id(i + 1, id);
      return outcome::open;
    case '{': {
      if (layout_.link(id) == no_group) return outcome::found;
      for (int32_t x = id;; x = layout_.link(x)) {
        queue_id(i, entry_[static_cast<std::size_t>(x)]);
        if (pattern_[layout_.link(x)] == '}') return outcome::open;
      }
    }
    case '[':
      return step(id, i);
    case '?':
      if (s != '\0') queue_id(i + 1, next);
      return outcome::open;
    default:
      if (c == s) queue_id(i + 1, next);
      return outcome::open;
  }
}

// One state: the rules applied at its place, against the string's byte at i.
outcome layered_search::step(int32_t id, std::size_t i) {
  const place at = where(id);
  const unsigned char s = string_[i];
  if (at_end(at)) return s == '\0' ? outcome::found : outcome::open;
  const unsigned char c = pattern_[at.p];
  const place next = id < length_ ? where(after_[static_cast<std::size_t>(id)]) : settle(place{at.p + 1, at.node});
  switch (c) {
    case '*':
      if (at_end(next)) return outcome::found;
      if (s == '\0') return outcome::open;
      if (!queue(i, next) || !queue_id(i + 1, id)) return outcome::failed;
      return outcome::open;
    case '{':
      return branch(at, i);
    case '[': {
      chain_cursor members{this, next};
      const set_result r = read_bracket_set(members, s);
      if (r == set_unclosed) return outcome::found;
      if (r == set_hit && !queue(i + 1, members.at)) return outcome::failed;
      return outcome::open;
    }
    case '?':
      if (s != '\0' && !queue(i + 1, next)) return outcome::failed;
      return outcome::open;
    default:
      if (c == s && !queue(i + 1, next)) return outcome::failed;
      return outcome::open;
  }
}

int layered_search::run(place from, std::size_t i) {
  if (!queue(i, from)) return 0;
  for (;; ++i) {
    const std::size_t l = i & 1U;
    while (queue_size_[l] > 0) {
      const int32_t id = queue_[l][--queue_size_[l]];
      const outcome o = id < length_ ? step_canonical(id, i) : step(id, i);
      if (o == outcome::found) return 1;
      if (o == outcome::failed) return 0;
    }
    if (queue_size_[l ^ 1U] == 0) return 0;
  }
}

// The walk before the first '*' or '{', where a result is returned as it is.
// Returns the result, or 2 with *p and *i where the search must take over.
int walk_to_branch(const unsigned char *string, const unsigned char *pattern, std::size_t &i,
                   std::size_t &p) {
  for (;;) {
    const unsigned char s = string[i];
    const unsigned char c = pattern[p];
    if (c == '\0') return s == '\0' ? 1 : 0;
    if (c == '{' || c == '*') return 2;
    if (c == '[') {
      text_cursor members{pattern + p + 1};
      const set_result r = read_bracket_set(members, s);
      if (r != set_hit) return r;
      p = static_cast<std::size_t>(members.p - pattern);
    } else {
      if (c == '?' ? s == '\0' : c != s) return 0;
      ++p;
    }
    ++i;
  }
}

}  // namespace

int layered_match(const unsigned char *string, const unsigned char *pattern) {
  std::size_t i = 0;
  std::size_t p = 0;
  const int walked = walk_to_branch(string, pattern, i, p);
  if (walked != 2) return walked;

  const std::size_t length = std::strlen(reinterpret_cast<const char *>(pattern));
  if (length >= static_cast<std::size_t>(INT32_MAX) / 2) return 0;
  layered_search search{string, pattern, static_cast<int32_t>(length)};
  if (!search.prepare()) return 0;
  // A '{' met here is not inside any branch: its -1 is the answer as it is.
  if (pattern[p] == '{' && search.unclosed_group(static_cast<int32_t>(p))) return -1;
  return search.run(place{static_cast<int32_t>(p), 0}, i);
}

}  // namespace fns
