// Where a pattern's brace groups are, found once per call, and the chains of
// pieces that matching inside them walks.
//
// The group scan reads a bracket set from its '[' to the next ']', while the
// matcher's walk may read further (a taken range consumes a ']'). Still, the
// walk only ever stops where the scan would: right after a ']', or after a
// single byte outside a set. So every '{' the walk meets is one the scan,
// run once from the pattern's start, also sees as a '{', and its group has
// the same closing brace and alternatives as found here, whatever candidate
// the walk is in: an alternative holds whole groups, so a group met inside a
// candidate closes inside the same piece of the pattern.
//
// A candidate is an alternative followed by the rest of the candidate the
// group was met in. Such a text is a chain of pieces of the pattern, kept as a
// node: the current piece ends at `end`, and the text goes on at `resume` in
// the chain of `parent`. Node 0 is the pattern itself, which ends at the
// pattern's end. A walk that entered each group it is in, as a walk from the
// pattern's start does unless a bracket set jumps over a brace, is in the
// chain of its position's innermost alternative: that is canonical(p), one
// node per alternative, made here. Other chains are made while matching.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/scratch_array.h"

namespace fns {

// Names and patterns up to this length are matched without heap.
constexpr std::size_t inline_length = 255;

struct chain_node {
  int32_t end;
  int32_t resume;
  int32_t parent;
};

// link() of a '{' that starts no closed group.
constexpr int32_t no_group = -1;

class group_layout {
 public:
  // Lays out pattern[0, length). False when memory runs out.
  bool build(const unsigned char *pattern, int32_t length);

  // For a '{': its first ',' at depth 0 or its '}' (no_group when unclosed).
  // For a group's ',': the next such ',' or the '}'. The text between a
  // position and its link is one alternative.
  int32_t link(int32_t p) const { return link_[p]; }
  // For a '{' or ',' with a link: the canonical node of the alternative after it.
  int32_t alternative_node(int32_t p) const { return alternative_node_[p]; }
  // The node of the innermost alternative around p, 0 outside every group.
  int32_t canonical(int32_t p) const { return canonical_[p]; }
  const chain_node &node(int32_t id) const { return nodes_[id]; }
  int32_t node_count() const { return node_count_; }

  // The node for an alternative ending at `end` that, once read, goes on at
  // `resume` in the chain of `parent`, folding away an empty rest of the
  // parent's piece so that equal texts get equal nodes. Appends it; -1 when
  // memory runs out.
  chain_node make_node(int32_t end, int32_t resume, int32_t parent) const;
  int32_t add_node(const chain_node &n);

 private:
  bool find_links(const unsigned char *pattern);
  bool make_canonical_nodes(const unsigned char *pattern);

  int32_t length_ = 0;
  scratch_array<int32_t, inline_length + 1> link_;
  scratch_array<int32_t, inline_length + 1> alternative_node_;
  scratch_array<int32_t, inline_length + 1> canonical_;
  scratch_array<chain_node, inline_length + 1> nodes_;
  int32_t node_count_ = 0;
};

// The ']' closing the set whose '[' is at open, as the group scan reads it
// (the byte after the '[' may already be it), or length when there is none.
int32_t scan_set_end(const unsigned char *pattern, int32_t open, int32_t length);

}  // namespace fns
