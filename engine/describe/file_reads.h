// Reading a file past its sample: the bytes at any offset, from the sample
// when it holds them, otherwise read from the descriptor with pread, within
// a budget of reads and bytes for each file, so that looking at one file
// never costs more than the budget allows, whatever the file claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class FileReads {
 public:
  struct Budget {
    int reads = 4;                  // pread calls for one file
    std::size_t bytes = 64 * 1024;  // bytes they may ask for, in all
  };

  // sample: the file's first bytes; fd: the open file they came from (-1:
  // none, or one that cannot be read at an offset); size: the file's size
  // when known (0: unknown, as for devices), past which nothing is asked.
  FileReads(std::span<const unsigned char> sample, int fd, std::uint64_t size, Budget budget);
  FileReads(std::span<const unsigned char> sample, int fd, std::uint64_t size)
      : FileReads(sample, fd, size, Budget{}) {}

  // The bytes [offset, offset + length), or fewer at the end of the file;
  // empty when none can be had (past the end, the budget spent, an error).
  // The view lasts until the next call.
  std::span<const unsigned char> at(std::uint64_t offset, std::size_t length);

  // How many reads were made (for tests and figures).
  int reads_made() const { return reads_made_; }
  // The file's size when known (0: unknown).
  std::uint64_t size() const { return size_; }

 private:
  std::span<const unsigned char> sample_;
  int fd_;
  std::uint64_t size_;
  Budget left_;
  int reads_made_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace host
