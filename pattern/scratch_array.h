// Working storage for the matcher: an array that lives inside the object (on
// the caller's stack) up to N elements and moves to malloc'd memory beyond,
// so that ordinary names and patterns cost no heap while long ones still work.
// T must be trivially copyable; growing copies the elements over.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace fns {

template <class T, std::size_t N>
class scratch_array {
 public:
  // The inline room is left uninitialised on purpose: it is scratch, written
  // before it is read, and clearing it on every call would cost more than the
  // matching it serves.
  // cppcheck-suppress uninitMemberVar
  scratch_array() = default;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  ~scratch_array() {
    if (data_ != inline_) std::free(data_);
  }
  scratch_array(const scratch_array &) = delete;
  scratch_array &operator=(const scratch_array &) = delete;
  scratch_array(scratch_array &&) = delete;
  scratch_array &operator=(scratch_array &&) = delete;

  // Makes room for at least count elements, keeping the first `keep`.
  // False when malloc fails; the array is then unchanged.
  bool reserve(std::size_t count, std::size_t keep) {
    if (count <= capacity_) return true;
    std::size_t wanted = capacity_ * 2;
    if (wanted < count) wanted = count;
    if (wanted > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    T *grown = static_cast<T *>(std::malloc(wanted * sizeof(T)));
    if (grown == nullptr) return false;
    if (keep > 0) std::memcpy(grown, data_, keep * sizeof(T));
    if (data_ != inline_) std::free(data_);
    data_ = grown;
    capacity_ = wanted;
    return true;
  }

  T *get() { return data_; }
  const T *get() const { return data_; }
  T &operator[](std::size_t i) { return data_[i]; }
  const T &operator[](std::size_t i) const { return data_[i]; }
  std::size_t capacity() const { return capacity_; }

 private:
  T inline_[N];
  T *data_ = inline_;
  std::size_t capacity_ = N;
};

}  // namespace fns
