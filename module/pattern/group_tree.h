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

  bool has_groups() const { return alternatives_.size() != 0; }
  const alternative &alt(uint32_t index) const { return alternatives_[index]; }
  std::size_t alternative_count() const { return alternatives_.size(); }
  // For a '{' at p.
  // A group's alternatives lie side by side and share its '}'.
  group_alternatives group_at(std::size_t p) const {
    const uint32_t first = first_alternative_[p];
    if (first == no_alternative) return group_alternatives{0, 0};
    uint32_t count = 1;
    while (first + count < alternatives_.size() && alternatives_[first + count].close == alternatives_[first].close)
      ++count;
    return group_alternatives{first, count};
  }
  // The innermost alternative whose text holds position p, or no_alternative.
  uint32_t enclosing(std::size_t p) const { return enclosing_[p]; }

  static constexpr uint32_t no_alternative = UINT32_MAX;

  // Gives the memory back; nothing may be asked after.
  void release() {
    alternatives_.release();
    first_alternative_.release();
    enclosing_.release();
  }

 private:
  bool pair_braces(const unsigned char *pattern, std::size_t length, heap_array<uint32_t> &link) const;
  bool lay_out_group(const unsigned char *pattern, std::size_t p, const heap_array<uint32_t> &link,
                     uint32_t around);

  heap_array<alternative> alternatives_;
  heap_array<uint32_t> first_alternative_;  // one per position; no_alternative unless a closed group opens there
  heap_array<uint32_t> enclosing_;         // one per position and one for the end
};

}  // namespace fns
