// Two passes over the pattern, each reading bracket sets as the group scan
// does: the first pairs braces and links each group's ','s, the second gives
// every alternative its canonical chain node.
#include "pattern/group_layout.h"

namespace fns {
namespace {

// An entry lives from a '{' until its '}' is read; `last` is where the next link gets written, so
// the links form a chain through the group.
struct open_group {
  int32_t open;
  int32_t last;  // the '{' or the last ',' seen so far
};

struct entered_group {
  int32_t close;
  int32_t outer;  // the node around the group
};

}  // namespace

int32_t scan_set_end(const unsigned char *pattern, int32_t open, int32_t length) {
  int32_t close = open + 1;
  while (close < length && pattern[close] != ']') ++close;
  return close;
}

chain_node group_layout::make_node(int32_t end, int32_t resume, int32_t parent) const {
  const chain_node &around = nodes_[parent];
  // With nothing left of the parent's piece, the new node goes straight to where the parent
  // resumes. In '{a{b,c},d}' the outer alternative is {7, 10, 0}; 'b' would resume at 7, its end,
  // and so becomes {4, 10, 0}. One step is enough, since the parent was folded when it was made.
  if (parent != 0 && resume == around.end) return chain_node{end, around.resume, around.parent};
  return chain_node{end, resume, parent};
}

int32_t group_layout::add_node(const chain_node &n) {
  const auto count = static_cast<std::size_t>(node_count_);
  if (!nodes_.reserve(count + 1, count)) return -1;
  nodes_[count] = n;
  return node_count_++;
}

bool group_layout::find_links(const unsigned char *pattern) {
  scratch_array<open_group, inline_length + 1> stack;
  std::size_t depth = 0;
  for (int32_t p = 0; p < length_; ++p) link_[p] = no_group;
  for (int32_t p = 0; p < length_; ++p) {
    switch (pattern[p]) {
      case '[':
        p = scan_set_end(pattern, p, length_);
        break;  // an unclosed set ends the scan: what is still open stays so
      case '{':
        if (!stack.reserve(depth + 1, depth)) return false;
        stack[depth++] = open_group{p, p};
        break;
      case ',':
        if (depth > 0) {
          link_[stack[depth - 1].last] = p;
          stack[depth - 1].last = p;
        }
        break;
      case '}':
        // For '{a,b}' this leaves link_[0] = 2 and link_[2] = 4.
        if (depth > 0) link_[stack[--depth].last] = p;
        break;
      default: break;
    }
  }
  while (depth > 0) link_[stack[--depth].open] = no_group;
  return true;
}

bool group_layout::make_canonical_nodes(const unsigned char *pattern) {
  scratch_array<entered_group, inline_length + 1> stack;
  std::size_t depth = 0;
  int32_t current = 0;
  for (int32_t p = 0; p < length_; ++p) {
    canonical_[p] = current;
    const unsigned char c = pattern[p];
    if (c == '[') {
      const int32_t close = scan_set_end(pattern, p, length_);
      for (int32_t q = p + 1; q <= close && q < length_; ++q) canonical_[q] = current;
      p = close;
      continue;
    }
    // An unclosed '{' and its commas pass as ordinary text. It can enclose closed groups but never
    // sit inside one, because a '}' pairs with the innermost open '{'.
    const bool opens = c == '{' && link_[p] != no_group;
    const bool inside = depth > 0 && (c == ',' || c == '}');
    if (!opens && !inside) continue;
    if (opens) {
      int32_t close = link_[p];
      while (pattern[close] != '}') close = link_[close];
      if (!stack.reserve(depth + 1, depth)) return false;
      stack[depth++] = entered_group{close, current};
    }
    const entered_group &group = stack[depth - 1];
    // Braces and commas belong to the text around the group, so this replaces the alternative's
    // node set above.
    canonical_[p] = group.outer;
    if (c == '}') {
      current = group.outer;
      --depth;
      continue;
    }
    // In '{a,b}c' the '{' gets {2, 5, 0} and the ',' gets {4, 5, 0}: both alternatives go on at
    // 'c'.
    current = add_node(make_node(link_[p], group.close + 1, group.outer));
    if (current < 0) return false;
    alternative_node_[p] = current;
  }
  canonical_[length_] = 0;
  return true;
}

bool group_layout::build(const unsigned char *pattern, int32_t length) {
  length_ = length;
  const auto size = static_cast<std::size_t>(length) + 1;
  if (!link_.reserve(size, 0) || !alternative_node_.reserve(size, 0) || !canonical_.reserve(size, 0))
    return false;
  node_count_ = 0;
  // The whole pattern must be added first, since id 0 stands for it in make_node and as the
  // starting node.
  add_node(chain_node{length, length, 0});
  // The order matters: the second pass reads the links of the first.
  return find_links(pattern) && make_canonical_nodes(pattern);
}

}  // namespace fns
