// Where the values a description shows are read from: "n bytes at offset o
// of the file". The sample already read is one such source; a reader that
// reads on past the sample (with pread, on the descriptor already open) is
// another, and descriptions do not tell them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace host {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to n bytes of the file from offset into out and returns how
  // many there were: fewer (or none) where what can be read ends.
  virtual std::size_t read(std::uint64_t offset, unsigned char *out, std::size_t n) const = 0;
  // The file's size, when it is known (offsets from the end need it).
  virtual std::optional<std::uint64_t> size() const = 0;
};

// The sample alone: bytes past it are missing, whatever the file holds.
class SampleSource final : public ByteSource {
 public:
  // size: the file's size when known (a regular file's status gives it).
  SampleSource(const unsigned char *bytes, std::size_t length, std::optional<std::uint64_t> size = std::nullopt)
      : bytes_(bytes), length_(bytes == nullptr ? 0 : length), size_(size) {}

  std::size_t read(std::uint64_t offset, unsigned char *out, std::size_t n) const override {
    if (offset >= length_) return 0;
    const std::size_t available = length_ - static_cast<std::size_t>(offset);
    const std::size_t got = n < available ? n : available;
    if (got > 0) std::memcpy(out, bytes_ + offset, got);
    return got;
  }
  std::optional<std::uint64_t> size() const override { return size_; }

 private:
  const unsigned char *bytes_;
  std::size_t length_;
  std::optional<std::uint64_t> size_;
};

}  // namespace host
