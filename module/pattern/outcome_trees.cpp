#include "module/pattern/outcome_trees.h"

#include <cstdlib>

#include "module/pattern/compiled_pattern.h"

namespace fns {
namespace {

std::size_t node_hash(const uint32_t *node) {
  uint64_t h = 0x9E3779B97F4A7C15ULL;
  for (uint32_t i = 0; i < outcome_trees::width; ++i) {
    h ^= node[i];
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 32U;
  }
  return static_cast<std::size_t>(h);
}

bool same_node(const uint32_t *a, const uint32_t *b) {
  for (uint32_t i = 0; i < outcome_trees::width; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

bool outcome_trees::grow(int level) {
  heap_array<uint32_t> &slots = slots_[level];
  const std::size_t grown = slots.size() < 64 ? 64 : 2 * slots.size();
  heap_array<uint32_t> old;
  if (!old.assign(slots.size(), none)) return false;
  for (std::size_t i = 0; i < slots.size(); ++i) old[i] = slots[i];
  if (!slots.assign(grown, none)) return false;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (old[i] == none) continue;
    std::size_t k = node_hash(node(old[i])) & (grown - 1);
    while (slots[k] != none) k = (k + 1) & (grown - 1);
    slots[k] = old[i];
  }
  return true;
}

uint32_t outcome_trees::intern(const uint32_t (&node)[width], bool root) {
  const int level = root ? 1 : 0;
  if (2 * (count_[level] + 1) > slots_[level].size() && !grow(level)) return none;
  heap_array<uint32_t> &slots = slots_[level];
  const std::size_t mask = slots.size() - 1;
  std::size_t k = node_hash(node) & mask;
  for (; slots[k] != none; k = (k + 1) & mask)
    if (same_node(this->node(slots[k]), node)) return slots[k];
  if (size_ + width >= tree_value) return none;
  if (size_ % chunk_words == 0) {
    auto *chunk = static_cast<uint32_t *>(std::malloc(chunk_words * sizeof(uint32_t)));
    if (chunk == nullptr) return none;
    if (!chunks_.push_back(chunk)) {
      std::free(chunk);
      return none;
    }
  }
  const auto offset = static_cast<uint32_t>(size_);
  uint32_t *to = chunks_.back() + offset % chunk_words;
  for (uint32_t i = 0; i < width; ++i) to[i] = node[i];
  size_ += width;
  slots[k] = offset;
  ++count_[level];
  return offset;
}

uint32_t outcome_trees::value(uint32_t root, unsigned s) const {
  const uint32_t e = node(root)[s >> 4U];
  return e >= tree_value ? e - tree_value : node(e)[s & 15U];
}

void outcome_trees::forget_index() {
  for (int level = 0; level < 2; ++level) {
    slots_[level].release();
    count_[level] = 0;
  }
}

void outcome_trees::release() {
  for (std::size_t i = 0; i < chunks_.size(); ++i) std::free(chunks_[i]);
  chunks_.release();
  size_ = 0;
  for (int level = 0; level < 2; ++level) {
    slots_[level].release();
    count_[level] = 0;
  }
}

}  // namespace fns
