// An owning handle for a malloc'd working buffer. The module links only the C
// library, so its working copies cannot live in std::string or std::vector;
// this gives them the same guarantee: released on every path out of scope,
// unless handed over to the host with release().
#pragma once

#include <cstddef>
#include <cstdlib>

namespace fns {

class heap_buffer {
 public:
  heap_buffer() = default;
  explicit heap_buffer(std::size_t size) : data_(static_cast<char *>(std::malloc(size))) {}
  ~heap_buffer() { std::free(data_); }
  heap_buffer(const heap_buffer &) = delete;
  heap_buffer &operator=(const heap_buffer &) = delete;
  heap_buffer(heap_buffer &&other) noexcept : data_(other.release()) {}
  heap_buffer &operator=(heap_buffer &&other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = other.release();
    }
    return *this;
  }

  explicit operator bool() const { return data_ != nullptr; }
  char *get() const { return data_; }

  // Gives up ownership, for memory that now belongs to the host.
  char *release() {
    char *data = data_;
    data_ = nullptr;
    return data;
  }

 private:
  char *data_ = nullptr;
};

}  // namespace fns
