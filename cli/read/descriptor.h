// A file descriptor that closes itself, unless it was only borrowed
// (standard input).
#pragma once

#include <unistd.h>

#include <utility>

namespace cli {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor &&other) noexcept
      : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
      owned_ = std::exchange(other.owned_, false);
    }
    return *this;
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up the descriptor: the caller closes it (-1 when it was only
  // borrowed, or none).
  int release() {
    const int fd = owned_ ? fd_ : -1;
    fd_ = -1;
    owned_ = false;
    return fd;
  }
  void reset() {
    if (fd_ >= 0 && owned_) close(fd_);
    fd_ = -1;
    owned_ = false;
  }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace cli
