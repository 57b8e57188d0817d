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

bool outcome_trees::grow(unsigned level) {
  heap_array<uint32_t> &slots = slots_[level];
  const std::size_t grown = slots.size() < first_slots_ ? first_slots_ : 2 * slots.size();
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

uint32_t outcome_trees::intern(const uint32_t (&entries)[width], unsigned level) {
  if (2 * (count_[level] + 1) > slots_[level].size() && !grow(level)) return none;
  heap_array<uint32_t> &slots = slots_[level];
  const std::size_t mask = slots.size() - 1;
  std::size_t k = node_hash(entries) & mask;
  for (; slots[k] != none; k = (k + 1) & mask)
    if (same_node(node(slots[k]), entries)) return slots[k];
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
  for (uint32_t i = 0; i < width; ++i) to[i] = entries[i];
  size_ += width;
  slots[k] = offset;
  ++count_[level];
  return offset;
}

uint32_t outcome_trees::value(uint32_t entry, unsigned s) const {
  for (unsigned shift = 6; entry < tree_value; shift -= 2) entry = node(entry)[(s >> shift) & 3U];
  return entry - tree_value;
}

uint32_t outcome_trees::entry_for(uint32_t entry, unsigned size, unsigned low) const {
  for (unsigned covered = 256; covered > size && entry < tree_value; covered /= 4)
    entry = node(entry)[(low / (covered / 4)) & 3U];
  return entry;
}

void outcome_trees::forget_index() {
  for (unsigned level = 0; level < levels; ++level) {
    slots_[level].release();
    count_[level] = 0;
  }
}

void outcome_trees::release() {
  for (std::size_t i = 0; i < chunks_.size(); ++i) std::free(chunks_[i]);
  chunks_.release();
  size_ = 0;
  forget_index();
}

}  // namespace fns
