// Reads past the sample: the sample's own bytes cost no read, a regular
// file is never read past its end, and the budget of reads and bytes holds
// whatever is asked.
#include "engine/describe/file_reads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A temporary file of n bytes, byte i holding i % 251.
struct Scratch {
  int fd = -1;
  std::vector<unsigned char> bytes;
  explicit Scratch(std::size_t n) : bytes(n) {
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, n, f);
    fflush(f);
    fd = dup(fileno(f));
    fclose(f);
  }
  ~Scratch() { close(fd); }
};

TEST(FileReads, TheSampleFirstThenPreadUpToTheEnd) {
  const Scratch file(100000);
  const std::span<const unsigned char> sample(file.bytes.data(), 4096);
  FileReads reads(sample, file.fd, file.bytes.size());
  // Inside the sample: its bytes, no read.
  auto got = reads.at(1000, 16);
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got[0], 1000 % 251);
  EXPECT_EQ(reads.reads_made(), 0);
  // Past it: one read.
  got = reads.at(65536, 512);
  ASSERT_EQ(got.size(), 512u);
  EXPECT_EQ(got[0], 65536 % 251);
  EXPECT_EQ(got[511], (65536 + 511) % 251);
  EXPECT_EQ(reads.reads_made(), 1);
  // Across the end: what there is; past it: nothing, without a read.
  got = reads.at(99990, 100);
  EXPECT_EQ(got.size(), 10u);
  EXPECT_TRUE(reads.at(100000, 1).empty());
  EXPECT_TRUE(reads.at(1u << 30, 16).empty());
  EXPECT_EQ(reads.reads_made(), 2);
}

TEST(FileReads, TheBudgetHolds) {
  const Scratch file(200000);
  const std::span<const unsigned char> sample(file.bytes.data(), 4096);
  FileReads reads(sample, file.fd, file.bytes.size(), {.reads = 2, .bytes = 10000});
  EXPECT_TRUE(reads.at(50000, 20000).empty()) << "more bytes than the budget";
  EXPECT_EQ(reads.at(50000, 6000).size(), 6000u);
  EXPECT_TRUE(reads.at(60000, 6000).empty()) << "the bytes left are fewer";
  EXPECT_EQ(reads.at(60000, 4000).size(), 4000u);
  EXPECT_TRUE(reads.at(70000, 1).empty()) << "no reads left";
  EXPECT_EQ(reads.reads_made(), 2);
}

TEST(FileReads, AWholeFileSampleOrNoDescriptorNeverReads) {
  const Scratch file(3000);
  FileReads whole({file.bytes.data(), file.bytes.size()}, file.fd, file.bytes.size());
  EXPECT_EQ(whole.at(2990, 100).size(), 10u);
  EXPECT_TRUE(whole.at(32768, 10).empty());
  EXPECT_EQ(whole.reads_made(), 0);
  // A device's size is unknown (0): it is read as far as it gives.
  FileReads unknown({file.bytes.data(), 100}, file.fd, 0);
  EXPECT_EQ(unknown.at(2000, 5000).size(), 1000u);
  FileReads none({file.bytes.data(), 100}, -1, 0);
  EXPECT_TRUE(none.at(200, 10).empty());
  // A pipe cannot be read at an offset: nothing, not an error.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  FileReads piped({file.bytes.data(), 100}, pipe_fds[0], 0);
  EXPECT_TRUE(piped.at(200, 10).empty());
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// Offsets come from the files: near the top of the range, offset + length
// wraps around, and must not pass for an offset within the sample.
TEST(FileReads, OffsetsNearTheTopOfTheRangeAreNone) {
  const Scratch file(1000);
  for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1000}}) {
    FileReads reads({file.bytes.data(), 100}, file.fd, size);
    EXPECT_TRUE(reads.at(UINT64_MAX - 2, 8).empty()) << size;
    EXPECT_TRUE(reads.at(UINT64_MAX, 1).empty()) << size;
    EXPECT_TRUE(reads.at(static_cast<std::uint64_t>(INT64_MAX), 8).empty()) << size;
  }
  FileReads whole({file.bytes.data(), file.bytes.size()}, file.fd, file.bytes.size());
  EXPECT_TRUE(whole.at(UINT64_MAX - 2, 8).empty());
  EXPECT_EQ(whole.reads_made(), 0);
}

}  // namespace
}  // namespace host
