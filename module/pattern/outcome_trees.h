// The nodes of the shared outcome tables of sets whose end depends on the
// byte (compiled_pattern.h, state_set_tree), while build makes them.
//
// A table is two levels over the byte values: a root of 16 entries, one for
// each run of 16 bytes, each either a value for the whole run or the offset
// of a leaf of 16 values. Equal nodes are kept once, so a set that reads on
// into the next set's text keeps only the nodes where it differs from that
// set's table, and the tables of a long chain of such sets cost a few nodes
// each instead of a run list each that grows with the chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/memory/heap_array.h"

namespace fns {

class outcome_trees {
 public:
  outcome_trees() = default;
  ~outcome_trees() { release(); }
  outcome_trees(const outcome_trees &) = delete;
  outcome_trees &operator=(const outcome_trees &) = delete;
  outcome_trees(outcome_trees &&) = delete;
  outcome_trees &operator=(outcome_trees &&) = delete;

  static constexpr uint32_t width = 16;
  static constexpr uint32_t none = UINT32_MAX;

  // The offset of a node with these words, made when no equal node of the
  // same level exists; none when memory runs out. Roots and leaves are kept
  // apart, since only a root's entries point at other nodes.
  uint32_t intern(const uint32_t (&node)[width], bool root);

  // The value for byte s of the table whose root is at offset root.
  uint32_t value(uint32_t root, unsigned s) const;

  // The words of the node at offset.
  const uint32_t *node(uint32_t offset) const { return chunks_[offset / chunk_words] + offset % chunk_words; }
  // Words in all nodes (offsets run below it).
  std::size_t size() const { return size_; }
  void release();
  // Keeps the nodes, gives back what finding equal ones needs.
  void forget_index();

 private:
  // Nodes go into chunks that never move, so that a long table's growth
  // never holds two copies of it.
  static constexpr uint32_t chunk_words = 16384;
  bool grow(int level);
  heap_array<uint32_t *> chunks_;
  std::size_t size_ = 0;
  heap_array<uint32_t> slots_[2];  // open addressing by content: leaves, roots
  std::size_t count_[2] = {0, 0};
};

}  // namespace fns
