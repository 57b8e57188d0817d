/*
 * Builds and reads four-way trees in which an entry below tree_value is a node's offset and any
 * other is tree_value plus the result.
 */
#include "module/pattern/outcome_trees.h"

#include <cstdlib>

#include "module/pattern/compiled_pattern.h"

namespace fns {

uint32_t outcome_trees::add(const uint32_t (&entries)[width]) {
  if (size_ + width >= tree_value) return none;
  // The chunk size is a multiple of width, so no node straddles two chunks.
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
  return offset;
}

uint32_t outcome_trees::value(uint32_t entry, unsigned s) const {
  // Two bits a level, highest first: 0xB4 picks entries 2, 3, 1, 0.
  for (unsigned shift = 6; entry < tree_value; shift -= 2) entry = node(entry)[(s >> shift) & 3U];
  return entry - tree_value;
}

uint32_t outcome_trees::entry_for(uint32_t entry, unsigned size, unsigned low) const {
  // Size 16 at low 0xB0 picks 2, then 3; a value met sooner covers the whole range.
  for (unsigned covered = 256; covered > size && entry < tree_value; covered /= 4)
    entry = node(entry)[(low / (covered / 4)) & 3U];
  return entry;
}

void outcome_trees::release() {
  for (std::size_t i = 0; i < chunks_.size(); ++i) std::free(chunks_[i]);
  chunks_.release();
  // At 0, the next add allocates a fresh chunk.
  size_ = 0;
}

}  // namespace fns
