// A growable array in malloc'd memory for the pattern compiler's working
// data, released when it goes out of scope. The module links only the C
// library, so it cannot use std::vector; every operation that needs memory
// reports failure instead of throwing. T must be trivially copyable.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace fns {

template <class T>
class heap_array {
 public:
  heap_array() = default;
  ~heap_array() { std::free(data_); }
  heap_array(const heap_array &) = delete;
  heap_array &operator=(const heap_array &) = delete;
  heap_array(heap_array &&) = delete;
  heap_array &operator=(heap_array &&) = delete;

  // Room for at least count elements, keeping the present ones.
  bool reserve(std::size_t count) {
    if (count <= capacity_) return true;
    std::size_t wanted = capacity_ < 8 ? 8 : capacity_;
    while (wanted < count) {
      if (wanted > static_cast<std::size_t>(-1) / 2) return false;
      wanted *= 2;
    }
    if (wanted > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    // realloc moves a large block by remapping its pages, so growing never
    // holds the old and the new copy at once; on failure the old stays.
    T *grown = static_cast<T *>(std::realloc(data_, wanted * sizeof(T)));
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = wanted;
    return true;
  }

  // count elements, each a copy of fill.
  bool assign(std::size_t count, const T &fill) {
    size_ = 0;
    if (!reserve(count)) return false;
    for (std::size_t i = 0; i < count; ++i) data_[i] = fill;
    size_ = count;
    return true;
  }

  bool push_back(const T &value) {
    if (size_ == capacity_ && !reserve(size_ + 1)) return false;
    data_[size_++] = value;
    return true;
  }

  T &operator[](std::size_t i) { return data_[i]; }
  const T &operator[](std::size_t i) const { return data_[i]; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  std::size_t size() const { return size_; }
  T &back() { return data_[size_ - 1]; }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  // Exchanges the contents of two arrays, without copying them.
  void swap(heap_array &other) {
    T *data = data_;
    data_ = other.data_;
    other.data_ = data;
    const std::size_t size = size_;
    size_ = other.size_;
    other.size_ = size;
    const std::size_t capacity = capacity_;
    capacity_ = other.capacity_;
    other.capacity_ = capacity;
  }
  // Gives the memory back.
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  T *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace fns
