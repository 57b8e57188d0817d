// Reads past the sample: served from the sample where it holds them, from
// the descriptor otherwise, within the budget, never past the file's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/details/file_reader.h"

namespace {

struct TempFile {
  std::FILE *file = std::tmpfile();
  explicit TempFile(const std::string &bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
  }
  ~TempFile() { std::fclose(file); }
  int fd() const { return fileno(file); }
};

std::string digits(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + i % 10);
  return out;
}

std::span<const unsigned char> first(const std::string &s, std::size_t n) {
  return {reinterpret_cast<const unsigned char *>(s.data()), n};
}

std::string text(const std::vector<unsigned char> &v) { return {v.begin(), v.end()}; }

TEST(FileReader, TheSampleServesWhatItHoldsWithoutAReadCall) {
  const std::string data = digits(100);
  host::FileReader reader(first(data, 100), -1, 100);
  EXPECT_EQ(text(reader.read(10, 5)), "01234");
  EXPECT_EQ(text(reader.read(98, 10)), "89");  // cut at the file's end
  EXPECT_TRUE(reader.read(100, 4).empty());
  EXPECT_EQ(reader.reads_made(), 0);
}

TEST(FileReader, PastTheSampleFromTheDescriptorWithinTheBudget) {
  const std::string data = digits(10000);
  TempFile tmp(data);
  host::FileReader reader(first(data, 16), tmp.fd(), data.size(), {.reads = 2, .bytes = 100});
  EXPECT_EQ(text(reader.read(5000, 4)), "0123");
  EXPECT_EQ(text(reader.read(9998, 50)), "89");  // asks only for what the file holds
  EXPECT_EQ(reader.reads_made(), 2);
  EXPECT_TRUE(reader.read(20, 4).empty());  // no reads left
  EXPECT_TRUE(reader.exhausted());
  EXPECT_EQ(text(reader.read(4, 4)), "4567");  // the sample still serves
  host::FileReader small(first(data, 16), tmp.fd(), data.size(), {.reads = 5, .bytes = 10});
  EXPECT_TRUE(small.read(100, 11).empty());  // more bytes than the budget
  EXPECT_EQ(text(small.read(100, 10)), "0123456789");
}

TEST(FileReader, WithoutADescriptorTheSampleIsAllThereIs) {
  const std::string data = digits(64);
  host::FileReader reader(first(data, 32), -1, 0);
  EXPECT_EQ(text(reader.read(30, 10)), "01");
  EXPECT_TRUE(reader.read(40, 4).empty());
  // A size past the sample with no descriptor: still nothing more.
  host::FileReader sized(first(data, 32), -1, 64);
  EXPECT_TRUE(sized.read(40, 4).empty());
}

TEST(FileReader, OffsetsNearTheTopOfTheRangeAreRefused) {
  const std::string data = digits(64);
  TempFile tmp(data);
  host::FileReader reader(first(data, 8), tmp.fd(), 0);
  EXPECT_TRUE(reader.read(UINT64_MAX - 2, 8).empty());
  EXPECT_TRUE(reader.read(static_cast<std::uint64_t>(INT64_MAX), 8).empty());
}

}  // namespace
