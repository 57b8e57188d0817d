#include "engine/describe/file_reads.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace host {

FileReads::FileReads(std::span<const unsigned char> sample, int fd, std::uint64_t size, Budget budget)
    : sample_(sample), fd_(fd), size_(size), left_(budget) {}

std::span<const unsigned char> FileReads::at(std::uint64_t offset, std::size_t length) {
  // Offsets come from the files themselves: compared so that none wraps.
  if (offset <= sample_.size() && length <= sample_.size() - offset)
    return sample_.subspan(static_cast<std::size_t>(offset), length);
  // A sample that is the whole file holds all there is.
  if (size_ != 0 && size_ == sample_.size()) {
    if (offset >= sample_.size()) return {};
    return sample_.subspan(static_cast<std::size_t>(offset));
  }
  if (size_ != 0) {
    if (offset >= size_) return {};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  }
  // (An offset the system's off_t cannot hold, on a 32-bit build, is none.)
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (fd_ < 0 || left_.reads <= 0 || length > left_.bytes || length > largest || offset > largest - length)
    return {};
  --left_.reads;
  left_.bytes -= length;
  ++reads_made_;
  buffer_.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = pread(fd_, buffer_.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {buffer_.data(), got};
}

}  // namespace host
