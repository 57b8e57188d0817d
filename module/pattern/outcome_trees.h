// The nodes of the shared outcome tables of sets whose end depends on the
// byte (compiled_pattern.h, state_set_tree), while build makes them.
//
// A table is a tree of four levels over the byte values, four entries a
// node: an entry is either a value for every byte of its range or the
// offset of the node that splits the range in four. A table that reads on
// into another keeps that table's entries wherever all their bytes go on
// with it, so a set that reads on into the next set's text has its own
// nodes only on the paths to the bytes where the two differ, and a long
// chain of such sets costs a few nodes a set instead of a run list each
// that grows with the chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/memory/heap_array.h"

namespace fns {

class outcome_trees {
 public:
  static constexpr uint32_t width = 4;
  static constexpr uint32_t none = UINT32_MAX;

  outcome_trees() = default;
  ~outcome_trees() { release(); }
  outcome_trees(const outcome_trees &) = delete;
  outcome_trees &operator=(const outcome_trees &) = delete;
  outcome_trees(outcome_trees &&) = delete;
  outcome_trees &operator=(outcome_trees &&) = delete;

  // The offset of a new node with these entries; none when memory runs out.
  uint32_t add(const uint32_t (&entries)[width]);

  // The value for byte s of the table whose root entry is `entry`.
  uint32_t value(uint32_t entry, unsigned s) const;
  // The entry for the `size` bytes from `low` (size a power of 4, low a
  // multiple of it) in the table whose root entry is `entry`.
  uint32_t entry_for(uint32_t entry, unsigned size, unsigned low) const;

  // The entries of the node at offset.
  const uint32_t *node(uint32_t offset) const { return chunks_[offset / chunk_words] + offset % chunk_words; }
  // Words in all nodes (offsets run below it).
  std::size_t size() const { return size_; }
  void release();

 private:
  // Nodes go into chunks that never move, so that growing never holds two
  // copies of the tables.
  static constexpr uint32_t chunk_words = 16384;
  heap_array<uint32_t *> chunks_;
  std::size_t size_ = 0;
};

}  // namespace fns
