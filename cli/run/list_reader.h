// The names of a list file (-f), one a line, read as they come: each name
// is handed on as soon as its line is complete, so that an endless list
// (yes NAME | fns-classify -f -) is classified as it is written, in memory
// bounded by the longest line. The search for a line's end never goes over
// bytes it has seen, so a long line costs time in its length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

class ListReader {
 public:
  // Reads fd, which stays open (it is closed by the caller, or is standard
  // input); the first bytes are read at once, so that a list that cannot be
  // read at all (a directory) fails before any name is used.
  explicit ListReader(int fd);

  // The next non-empty line, without its '\n'; false at the end of the list
  // or when reading failed (error() is then the errno). Without wait, also
  // false when no whole line is read yet (finished() tells the end apart).
  bool next(std::string &line, bool wait = true);
  int error() const { return error_; }
  bool finished() const { return at_end_ && start_ == end_; }

 private:
  // Reads more into buffer_; false at the end or on failure.
  bool fill();

  int fd_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;    // of the line being read
  std::size_t scanned_ = 0;  // bytes from start_ on known to hold no '\n'
  std::size_t end_ = 0;      // bytes read into buffer_
  bool at_end_ = false;
  int error_ = 0;
};

}  // namespace cli
