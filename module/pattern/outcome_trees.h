// The nodes of the shared outcome tables of sets whose end depends on the
// byte (compiled_pattern.h, state_set_tree), while build makes them.
//
// A table is a tree of four levels over the byte values, four entries a
// node: an entry is either a value for every byte of its range or the
// offset of the node that splits the range in four. Equal nodes of one
// level are kept once, so a set that reads on into the next set's text
// keeps only the nodes on the paths to where the two differ, and a long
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
  static constexpr unsigned levels = 4;
  static constexpr uint32_t none = UINT32_MAX;

  outcome_trees() = default;
  ~outcome_trees() { release(); }
  outcome_trees(const outcome_trees &) = delete;
  outcome_trees &operator=(const outcome_trees &) = delete;
  outcome_trees(outcome_trees &&) = delete;
  outcome_trees &operator=(outcome_trees &&) = delete;

  // The offset of a node of `level` (0 the root's) with these entries,
  // made when no equal node of that level exists; none when memory runs out.
  uint32_t intern(const uint32_t (&node)[width], unsigned level);

  // The value for byte s of the table whose root entry is `entry`.
  uint32_t value(uint32_t entry, unsigned s) const;
  // The entry for the `size` bytes from `low` (size a power of 4, low a
  // multiple of it) in the table whose root entry is `entry`.
  uint32_t entry_for(uint32_t entry, unsigned size, unsigned low) const;

  // The entries of the node at offset.
  const uint32_t *node(uint32_t offset) const { return chunks_[offset / chunk_words] + offset % chunk_words; }
  // Words in all nodes (offsets run below it).
  std::size_t size() const { return size_; }
  // The slots each level's index starts with once used (a power of two):
  // sized for the pattern, so that a long one is not rehashed many times.
  void expect(std::size_t slots) { first_slots_ = slots; }
  // Keeps the nodes, gives back what finding equal ones needs.
  void forget_index();
  void release();

 private:
  // Nodes go into chunks that never move, so that growing never holds two
  // copies of the tables.
  static constexpr uint32_t chunk_words = 16384;
  bool grow(unsigned level);
  heap_array<uint32_t *> chunks_;
  std::size_t size_ = 0;
  heap_array<uint32_t> slots_[levels];  // open addressing by content, a table a level
  std::size_t count_[levels] = {};
  std::size_t first_slots_ = 64;
};

}  // namespace fns
