// Numbers distinct keys of three 32-bit values 0, 1, 2, ... in the order they
// are first seen: open addressing over an array of key indices, with its
// storage inline up to N keys. The matcher uses it for the rare positions and
// chains that are not canonical.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/scratch_array.h"

namespace fns {

struct table_key {
  int32_t a;
  int32_t b;
  int32_t c;
  bool operator==(const table_key &o) const { return a == o.a && b == o.b && c == o.c; }
};

template <std::size_t N>
class key_table {
 public:
  key_table() {
    for (std::size_t i = 0; i < slots_.capacity(); ++i) slots_[i] = -1;
  }

  // The key's number, adding it when new; -1 when memory runs out.
  int32_t find_or_add(const table_key &k) {
    std::size_t mask = slots_.capacity() - 1;
    std::size_t i = hash(k) & mask;
    for (; slots_[i] >= 0; i = (i + 1) & mask)
      if (keys_[static_cast<std::size_t>(slots_[i])] == k) return slots_[i];
    if (count_ >= INT32_MAX || !keys_.reserve(count_ + 1, count_)) return -1;
    keys_[count_] = k;
    slots_[i] = static_cast<int32_t>(count_++);
    if (2 * count_ > slots_.capacity() && !rehash()) return -1;
    return static_cast<int32_t>(count_ - 1);
  }

  const table_key &key(int32_t index) const { return keys_[static_cast<std::size_t>(index)]; }
  std::size_t size() const { return count_; }

 private:
  static std::size_t hash(const table_key &k) {
    uint64_t h = static_cast<uint32_t>(k.a);
    h = h * 0x9E3779B97F4A7C15ULL + static_cast<uint32_t>(k.b);
    h = h * 0x9E3779B97F4A7C15ULL + static_cast<uint32_t>(k.c);
    return static_cast<std::size_t>(h ^ (h >> 29U));
  }

  bool rehash() {
    const std::size_t grown = slots_.capacity() * 2;
    if (!slots_.reserve(grown, 0)) return false;
    const std::size_t mask = slots_.capacity() - 1;
    for (std::size_t i = 0; i < slots_.capacity(); ++i) slots_[i] = -1;
    for (std::size_t n = 0; n < count_; ++n) {
      std::size_t i = hash(keys_[n]) & mask;
      while (slots_[i] >= 0) i = (i + 1) & mask;
      slots_[i] = static_cast<int32_t>(n);
    }
    return true;
  }

  scratch_array<table_key, N> keys_;
  scratch_array<int32_t, 2 * N> slots_;  // a power of two, at most half full
  std::size_t count_ = 0;
};

}  // namespace fns
