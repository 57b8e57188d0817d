/*
 * Splits what a descriptor delivers into non-empty lines, using one buffer that is compacted and
 * refilled. next() looks for a newline among the bytes between start_ and end_, and lets fill() do
 * one more read only when there is none. The end and an error both last: fill() reads no more
 * after either, though whole lines already buffered still come out.
 */
#include "cli/run/list_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {
namespace {

constexpr std::size_t block = std::size_t{1} << 16;

}  // namespace

ListReader::ListReader(int fd) : fd_(fd), buffer_(block) { fill(); }

bool ListReader::fill() {
  if (at_end_ || error_ != 0) return false;
  // What is used goes; a line longer than the buffer makes it grow by
  // doubling, so a line costs time in its length.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // Keeps the read below from being given no room, as its 0 would pass for the end of the list.
  // With 40000 bytes unread, a buffer of 65536 grows to 131072.
  if (buffer_.size() - end_ < block / 2) buffer_.resize(std::max(2 * buffer_.size(), end_ + block));
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

bool ListReader::next(std::string &line, bool wait) {
  for (;;) {
    const char *from = buffer_.data() + start_ + scanned_;
    const auto *newline = static_cast<const char *>(std::memchr(from, '\n', end_ - start_ - scanned_));
    if (newline != nullptr) {
      const auto length = static_cast<std::size_t>(newline - (buffer_.data() + start_));
      line.assign(buffer_.data() + start_, length);
      start_ += length + 1;
      scanned_ = 0;
      if (length > 0) return true;
      continue;
    }
    scanned_ = end_ - start_;
    // Returns before any read, so a call without wait cannot block. At the end it goes on instead,
    // to hand out an unterminated last line.
    if (!wait && !at_end_ && error_ == 0) return false;
    if (fill()) continue;
    if (error_ != 0) return false;
    // The last line needs no '\n'.
    if (end_ > start_) {
      line.assign(buffer_.data() + start_, end_ - start_);
      start_ = end_;
      scanned_ = 0;
      return true;
    }
    return false;
  }
}

}  // namespace cli
