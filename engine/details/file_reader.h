// Bytes of the file being classified beyond its sample: "n bytes at offset
// o", for describers that follow what a header says (ELF's program and
// section headers and notes) and for values the database reads at an offset
// the file stores. What the sample holds is copied from it; the rest is read
// from the descriptor the classifier already holds, with pread, so that the
// descriptor's position never moves. Each file gets a budget of reads and
// bytes, so that no file, however its headers point, costs more than a few
// system calls; a descriptor that must not be read on (a device or FIFO
// without -s, a pipe) gives nothing past the sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// What one file may cost beyond its sample.
struct ReadBudget {
  int reads = 32;                  // pread calls
  std::size_t bytes = 2 * 1024 * 1024;  // bytes asked for in all
};

inline constexpr ReadBudget default_read_budget{};

class FileReader {
 public:
  // sample: the file's first bytes, which reads within them are served
  // from; fd: the open file, or -1 when nothing may be read past the sample
  // (then the sample is all there is); size: the file's size when known, 0
  // otherwise (reads past the sample then stop where the file ends).
  FileReader(std::span<const unsigned char> sample, int fd, std::uint64_t size,
             ReadBudget budget = default_read_budget);

  // Copies up to out.size() bytes from offset into out and returns how many
  // it gave: fewer at the end of the file, or when the budget does not
  // allow the read (then none past the sample), or on a read error.
  std::size_t read(std::uint64_t offset, std::span<unsigned char> out);
  // The same into a vector of n bytes, cut to what was given.
  std::vector<unsigned char> read(std::uint64_t offset, std::size_t n);
  // Whether n bytes at offset were all given.
  bool read_exactly(std::uint64_t offset, std::span<unsigned char> out) { return read(offset, out) == out.size(); }

  // The file's size when known (0 otherwise).
  std::uint64_t size() const { return size_; }
  std::span<const unsigned char> sample() const { return sample_; }
  // What has been spent of the budget: for tests and for --explain.
  int reads_made() const { return reads_made_; }
  std::size_t bytes_read() const { return bytes_read_; }
  bool exhausted() const { return exhausted_; }

 private:
  std::span<const unsigned char> sample_;
  int fd_;
  std::uint64_t size_;
  ReadBudget budget_;
  int reads_made_ = 0;
  std::size_t bytes_read_ = 0;
  bool exhausted_ = false;  // a read was refused for want of budget
};

}  // namespace host
