// The -f list reader: the non-empty lines of a list, read from a pipe in
// pieces of any size, the last one with or without its newline; asked not
// to wait, it gives only the lines already whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/run/list_reader.h"
#include "tests/cli/piece_writer.h"

namespace {

std::vector<std::string> read_all(const std::string &list, std::size_t piece) {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::vector<std::string> lines;
  {
    const tests::PieceWriter writer(ends[1], list, piece);
    cli::ListReader reader(ends[0]);
    for (std::string line; reader.next(line);) lines.push_back(line);
    EXPECT_EQ(reader.error(), 0);
    EXPECT_TRUE(reader.finished());
  }
  close(ends[0]);
  return lines;
}

TEST(ListReader, GivesTheNonEmptyLinesWhateverPiecesTheyComeIn) {
  const std::string long_line(300000, 'x');
  const struct {
    std::string list;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n\n\n", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "b"}},
      {"no newline", {"no newline"}},
      {" spaced \t\n\r\n", {" spaced \t", "\r"}},
      {long_line + "\n" + long_line, {long_line, long_line}},
  };
  for (const auto &c : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{1} << 20})
      EXPECT_EQ(read_all(c.list, piece), c.lines) << c.list.substr(0, 20) << " in pieces of " << piece;
}

TEST(ListReader, WithoutWaitingGivesOnlyWholeLines) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(write(ends[1], "first\nsecond\nthi", 16), 16);
  cli::ListReader reader(ends[0]);
  std::string line;
  ASSERT_TRUE(reader.next(line, false));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(reader.next(line, false));
  EXPECT_EQ(line, "second");
  // "thi" is not a whole line yet, and the list goes on.
  EXPECT_FALSE(reader.next(line, false));
  EXPECT_FALSE(reader.finished());
  ASSERT_EQ(write(ends[1], "rd\n", 3), 3);
  close(ends[1]);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "third");
  EXPECT_FALSE(reader.next(line));
  EXPECT_TRUE(reader.finished());
  close(ends[0]);
}

TEST(ListReader, ADirectoryFailsAtOnce) {
  const int fd = open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  cli::ListReader reader(fd);
  EXPECT_EQ(reader.error(), EISDIR);
  std::string line;
  EXPECT_FALSE(reader.next(line));
  close(fd);
}

}  // namespace
