// Two passes, each reading bracket sets as the group scan does: the first
// pairs braces and links each group's separators, the second lays out the
// alternatives of each closed group side by side and notes, for every
// position, the innermost alternative that holds it.
#include "module/pattern/group_tree.h"

#include "module/pattern/bracket_set.h"

namespace fns {
namespace {

constexpr uint32_t unlinked = UINT32_MAX;

struct open_group {
  uint32_t open;
  uint32_t last;  // the '{' or the last ',' seen so far
};

}  // namespace

// link[p]: for a '{' of a closed group, its first separator (',' or '}');
// for a separator, the next one; unlinked elsewhere and for groups left open.
bool group_tree::pair_braces(const unsigned char *pattern, std::size_t length, heap_array<uint32_t> &link,
                             std::size_t &separators, std::size_t &groups) const {
  separators = groups = 0;
  if (!link.assign(length + 1, unlinked)) return false;
  heap_array<open_group> stack;
  for (std::size_t p = 0; p < length; ++p) {
    const unsigned char c = pattern[p];
    if (c == '[') {
      const unsigned char *close = scan_set_close(pattern + p);
      if (close == nullptr) break;  // an unclosed set ends the scan: what is open stays so
      p = static_cast<std::size_t>(close - pattern);
    } else if (c == '{') {
      if (!stack.push_back(open_group{static_cast<uint32_t>(p), static_cast<uint32_t>(p)})) return false;
    } else if ((c == ',' || c == '}') && stack.size() != 0) {
      link[stack.back().last] = static_cast<uint32_t>(p);
      stack.back().last = static_cast<uint32_t>(p);
      ++separators;
      if (c == '}') {
        stack.pop_back();
        ++groups;
      }
    }
  }
  while (stack.size() != 0) {
    link[stack.back().open] = unlinked;
    stack.pop_back();
  }
  return true;
}

// The alternatives of the closed group opening at p, side by side, each
// held by `around`.
bool group_tree::lay_out_group(const unsigned char *pattern, std::size_t p, const heap_array<uint32_t> &link,
                               uint32_t around) {
  uint32_t close = link[p];
  while (pattern[close] != '}') close = link[close];
  const auto first = static_cast<uint32_t>(ends_.size());
  const auto group = static_cast<uint32_t>(groups_.size());
  if (!groups_.push_back(group_record{static_cast<uint32_t>(p) + 1, first, close, around})) return false;
  for (auto x = static_cast<uint32_t>(p); x != close; x = link[x])
    if (!ends_.push_back(link[x]) || !group_of_.push_back(group)) return false;
  return true;
}

bool group_tree::read(const unsigned char *pattern, std::size_t length) {
  if (length >= no_alternative) return false;
  heap_array<uint32_t> link;
  // Every alternative of a closed group ends at a separator its group
  // linked: room for them at once, so that the arrays are never copied
  // while they grow.
  std::size_t separators = 0;
  std::size_t groups = 0;
  if (!pair_braces(pattern, length, link, separators, groups) || !ends_.reserve(separators) ||
      !group_of_.reserve(separators) || !groups_.reserve(groups))
    return false;
  // The links become the enclosing alternatives in place, position by
  // position: laying out a group reads only links from its '{' on. So no
  // large buffer is given back before the compiler's own arrays grow, and
  // the allocator keeps mapping those afresh rather than copying them.
  uint32_t current = no_alternative;
  for (std::size_t p = 0; p < length; ++p) {
    const unsigned char c = pattern[p];
    if (c == '[') {
      const unsigned char *set_close = scan_set_close(pattern + p);
      const std::size_t close = set_close == nullptr ? length : static_cast<std::size_t>(set_close - pattern);
      for (; p < close; ++p) link[p] = current;
      if (p < length) link[p] = current;
      continue;
    }
    if (c == '{' && link[p] != unlinked) {
      const auto first = static_cast<uint32_t>(ends_.size());
      if (!lay_out_group(pattern, p, link, current)) return false;
      link[p] = current;
      current = first;
      continue;
    }
    link[p] = current;
    if (current != no_alternative && p == ends_[current]) {
      const uint32_t parent = groups_[group_of_[current]].parent;
      link[p] = parent;
      current = c == ',' ? current + 1 : parent;
    }
  }
  link[length] = no_alternative;
  enclosing_.swap(link);
  return true;
}

}  // namespace fns
