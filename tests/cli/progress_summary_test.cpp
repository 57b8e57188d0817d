// The progress line and the summary's table, called directly: what they
// draw, with the progress drawn on a pipe at once instead of after a second
// on a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cli/run/progress.h"
#include "cli/report/tally.h"

namespace {

TEST(Progress, TheLineGivesFilesAndRateInGroupsOfThousands) {
  EXPECT_EQ(cli::progress_line(1234567, 2.0), "fns-classify: 1,234,567 files, 617,283 files/s");
  EXPECT_EQ(cli::progress_line(999, 1.0), "fns-classify: 999 files, 999 files/s");
  EXPECT_EQ(cli::progress_line(0, 0.0), "fns-classify: 0 files, 0 files/s");
}

TEST(Progress, ItIsRedrawnInPlaceAndClearedAtTheEnd) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    cli::Progress progress(true, pipe_ends[1], std::chrono::milliseconds(0), std::chrono::milliseconds(1));
    progress.add(40);
    progress.add(2);
    // Waits, however long it takes, for a line that counts both.
    std::string seen;
    char buffer[256];
    // One read may return part of a line, or a line drawn when only 40 was counted, so the pieces
    // are gathered until the sum 40 + 2 shows. The write end is still open here, so read blocks
    // until something is drawn.
    while (seen.find(" 42 files, ") == std::string::npos) {
      const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    // rfind from position 0 can match only at the start. The carriage return goes back to the
    // first column and the escape sequence erases to the end of the line.
    EXPECT_EQ(seen.rfind("\r\033[Kfns-classify: ", 0), 0u) << seen;
  }
  // Closed only after the inner scope has destroyed the progress object, whose last output is
  // wanted below. Until this end is closed, the loop that drains the pipe would never see end of
  // file.
  close(pipe_ends[1]);
  std::string rest;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  // With fewer than four bytes, size() - 4 would wrap around and substr would throw.
  ASSERT_GE(rest.size(), 4u);
  EXPECT_EQ(rest.substr(rest.size() - 4), "\r\033[K") << "the line is cleared";
}

TEST(Progress, NotEnabledItDrawsNothing) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    cli::Progress progress(false, pipe_ends[1], std::chrono::milliseconds(0), std::chrono::milliseconds(1));
    progress.add(5);
  }
  close(pipe_ends[1]);
  char byte;
  // A result of 0 is end of file, so not a single byte was written.
  EXPECT_EQ(read(pipe_ends[0], &byte, 1), 0);
  close(pipe_ends[0]);
}

TEST(Summary, SizesAreWrittenForPeopleToRead) {
  const struct {
    std::uint64_t bytes;
    const char *shown;
  } cases[] = {{0, "0 B"},           {1023, "1023 B"},      {1024, "1.0 KiB"},
               {1536, "1.5 KiB"},    {10 * 1024, "10 KiB"}, {5ull << 30, "5.0 GiB"},
               {1ull << 62, "4.0 EiB"}};
  for (const auto &c : cases) EXPECT_EQ(cli::human_size(c.bytes), c.shown) << c.bytes;
}

TEST(Summary, ATerminalGetsATableWithBarsByShare) {
  cli::Tally tally;
  for (int i = 0; i < 3; ++i) tally.add("PNG image", 1024);
  tally.add("ASCII text", 1024 + 512);  // half the largest kind's size
  tally.add("empty", 0);
  const cli::Options options;
  const std::string table = cli::summary_text(options, tally, true);
  std::string full_bar, half_bar;
  for (int i = 0; i < 24; ++i) full_bar += "\u2588";
  // 1536 of the largest kind's 3072 bytes is half, so 12 of the 24 cells are filled. The 14 spaces
  // expected after them are the 12 empty cells and the two-space column gap.
  for (int i = 0; i < 12; ++i) half_bar += "\u2588";
  EXPECT_EQ(table, "files       size                            kind\n"
                   "    3    3.0 KiB  " + full_bar + "  PNG image\n"
                   "    1    1.5 KiB  " + half_bar + std::string(14, ' ') + "ASCII text\n"
                   "    1        0 B                            empty\n"
                   "    5    4.5 KiB                            in all\n");
  // Not a terminal: the exact figures, a kind a line, for scripts.
  EXPECT_EQ(cli::summary_text(options, tally, false), "3\t3072\tPNG image\n1\t1536\tASCII text\n1\t0\tempty\n");
}

TEST(Summary, TalliesMergeAndTiesGoByCountThenName) {
  cli::Tally a, b;
  a.add("b kind", 10);
  b.add("a kind", 10);
  b.add("c kind", 5);
  b.add("c kind", 5);
  // After the merge each kind holds 10 bytes, so size cannot order them: two files put "c kind"
  // first, and the name settles the other two.
  a.merge(b);
  const auto kinds = a.largest_first();
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].first, "c kind");  // 10 bytes in two files
  EXPECT_EQ(kinds[1].first, "a kind");
  EXPECT_EQ(kinds[2].first, "b kind");
  EXPECT_EQ(a.total().count, 4u);
  EXPECT_EQ(a.total().bytes, 30u);
}

}  // namespace
