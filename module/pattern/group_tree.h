// The brace groups of a pattern as the group scan reads them, found once when
// a pattern is compiled.
//
// The scan skips a bracket set from its '[' to the next ']' (the byte right
// after the '[' already counts), tracks depth, and pairs each '{' with its
// '}'. The walk may read a set further than the scan (a taken range consumes
// a ']'), but it only ever stops where the scan would too: right after a ']',
// or after one byte outside a set. So every '{' the walk meets as a group is
// one the scan saw as a '{', and the group it opens has the alternatives
// found here, whatever text the walk is in: an alternative holds whole
// groups, so a group met inside one closes inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/memory/heap_array.h"

namespace fns {

// One alternative of a closed group: the text [start, end), where end is the
// ',' or '}' after it, and the group's '}' at close.
struct alternative {
  uint32_t start;
  uint32_t end;
  uint32_t close;
  uint32_t parent;  // the alternative that holds the group, or no_alternative
};

// What a '{' opens.
struct group_alternatives {
  uint32_t first;  // index of its first alternative
  uint32_t count;  // 0: the '{' opens no closed group
};

class group_tree {
 public:
  // Reads pattern[0, length). False when memory runs out.
  bool read(const unsigned char *pattern, std::size_t length);

  bool has_groups() const { return ends_.size() != 0; }
  // Made from the alternative's end and its group's record: 8 bytes an
  // alternative rather than 16, since a group of many alternatives shares
  // its '}' and the alternative around it.
  alternative alt(uint32_t index) const {
    const uint32_t g = group_of_[index];
    const group_record &r = groups_[g];
    const uint32_t start = index == r.first ? r.start : ends_[index - 1] + 1;
    return alternative{start, ends_[index], r.close, r.parent};
  }
  std::size_t alternative_count() const { return ends_.size(); }
  // For a '{' at p. A group whose first alternative holds a byte is the
  // group of the alternative around p + 1; any other is found by halving
  // among the groups, which lie in the order of their '{' (a table by
  // position would take 4 bytes a pattern byte). A group's alternatives lie
  // side by side and share its '}'.
  group_alternatives group_at(std::size_t p) const {
    const uint32_t next = enclosing_[p + 1];
    if (next != no_alternative && groups_[group_of_[next]].start == p + 1) return alternatives_of(group_of_[next]);
    std::size_t low = 0;
    std::size_t high = groups_.size();
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (groups_[mid].start <= p) low = mid + 1;
      else high = mid;
    }
    if (low == groups_.size() || groups_[low].start != p + 1) return group_alternatives{0, 0};
    return alternatives_of(low);
  }
  // The innermost alternative whose text holds position p, or no_alternative.
  uint32_t enclosing(std::size_t p) const { return enclosing_[p]; }

  static constexpr uint32_t no_alternative = UINT32_MAX;

  // Gives the memory back; nothing may be asked after.
  void release() {
    ends_.release();
    group_of_.release();
    groups_.release();
    enclosing_.release();
  }

 private:
  // The alternatives of the g-th group.
  group_alternatives alternatives_of(std::size_t g) const {
    const uint32_t first = groups_[g].first;
    const uint32_t count = g + 1 < groups_.size() ? groups_[g + 1].first - first : static_cast<uint32_t>(ends_.size() - first);
    return group_alternatives{first, count};
  }
  // Also counts the separators linked and the groups closed (an upper bound
  // on the alternatives and groups laid out).
  bool pair_braces(const unsigned char *pattern, std::size_t length, heap_array<uint32_t> &link,
                   std::size_t &separators, std::size_t &groups) const;
  bool lay_out_group(const unsigned char *pattern, std::size_t p, const heap_array<uint32_t> &link,
                     uint32_t around);

  // A closed group: its first alternative's start and index, its '}', and
  // the alternative that holds it.
  struct group_record {
    uint32_t start;
    uint32_t first;
    uint32_t close;
    uint32_t parent;
  };
  heap_array<uint32_t> ends_;      // each alternative's end
  heap_array<uint32_t> group_of_;  // each alternative's group
  heap_array<group_record> groups_;  // in the order of their '{', as their alternatives
  heap_array<uint32_t> enclosing_;         // one per position and one for the end
};

}  // namespace fns
