#include "engine/details/file_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace host {

FileReader::FileReader(std::span<const unsigned char> sample, int fd, std::uint64_t size, ReadBudget budget)
    : sample_(sample), fd_(fd), size_(size), budget_(budget) {}

std::size_t FileReader::read(std::uint64_t offset, std::span<unsigned char> out) {
  std::size_t n = out.size();
  if (size_ > 0) {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  }
  if (n == 0) return 0;
  // Wholly within the sample: no system call.
  if (offset < sample_.size() && n <= sample_.size() - offset) {
    std::memcpy(out.data(), sample_.data() + offset, n);
    return n;
  }
  // The sample is all there is when no descriptor may be read (or the file
  // ended within it).
  const bool sample_is_all = fd_ < 0 || (size_ > 0 && size_ <= sample_.size());
  if (sample_is_all) {
    if (offset >= sample_.size()) return 0;
    const std::size_t have = sample_.size() - static_cast<std::size_t>(offset);
    std::memcpy(out.data(), sample_.data() + offset, have);
    return have;
  }
  // Offsets pread cannot take (off_t may be 32 bits wide) are refused too.
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (reads_made_ >= budget_.reads || n > budget_.bytes - bytes_read_ || n > largest || offset > largest - n) {
    exhausted_ = true;
    return 0;
  }
  ++reads_made_;
  bytes_read_ += n;
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd_, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

std::vector<unsigned char> FileReader::read(std::uint64_t offset, std::size_t n) {
  // Never more room than the file or the budget could fill.
  if (size_ > 0) n = offset >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  std::vector<unsigned char> out(std::min(n, std::max(budget_.bytes, sample_.size())));
  out.resize(read(offset, out));
  return out;
}

}  // namespace host
