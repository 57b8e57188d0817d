// fns-classify on hostile inputs: a list that never ends is classified as
// it is written, a long list line is one name, a database without an end
// (or larger than the bound) is refused, a pipe still serves as one, an XML
// file that is not shared-mime-info is said to be so, -z with a large
// sample, and --print-db of bytes TOML cannot hold.
#include <archive.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/compressed_data.h"
#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

// Reads from fd up to and with a newline, waiting at most seconds; what was
// read, or "" when nothing came in time.
std::string read_line(int fd, int seconds) {
  std::string line;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, seconds * 1000) != 1) return "";
    char c;
    if (read(fd, &c, 1) != 1) return line;
    line += c;
    if (c == '\n') return line;
  }
}

// The list is written a name at a time, and the next one only once the
// line of the one before has come out: a classifier that read the whole
// list first would never write a line.
TEST(HostileLists, AListIsClassifiedAsItIsWritten) {
  const std::string image = tree().path("image.png");
  for (const char *jobs : {"1", "3"}) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(FNS_CLASSIFY, FNS_CLASSIFY, "-n", "-j", jobs, "-f", "-", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    for (int i = 0; i < 3; ++i) {
      const std::string name = image + "\n";
      ASSERT_EQ(write(in[1], name.data(), name.size()), static_cast<ssize_t>(name.size()));
      EXPECT_EQ(read_line(out[0], 20), image + ": " + image_png_kind + "\n") << "name " << i << ", -j " << jobs;
    }
    close(in[1]);
    EXPECT_EQ(read_line(out[0], 20), "");
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST(HostileLists, AVeryLongLineIsOneName) {
  RunOptions how;
  how.input = "/" + std::string(1 << 20, 'a');  // no newline at the end
  const Outcome got = classify({"-f", "-"}, how);
  EXPECT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0], how.input + ": cannot open (File name too long)");
}

TEST(HostileDatabases, ADatabaseWithoutAnEndIsRefusedAndAPipeServes) {
  const Outcome endless = classify({"--db", "/dev/zero", tree().path("image.png")});
  EXPECT_EQ(endless.status, 2);
  EXPECT_EQ(endless.out, "");
  EXPECT_EQ(endless.err,
            "fns-classify: /dev/zero: cannot read the database: it holds more than 64 MiB, the most a database may "
            "hold\n");

  std::ifstream kinds(tree().path("kinds.toml"), std::ios::binary);
  RunOptions how;
  how.input.assign(std::istreambuf_iterator<char>(kinds), {});
  const Outcome piped = classify({"--db", "/dev/stdin", "--list"}, how);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out, "");
}

TEST(HostileDatabases, AnXmlFileThatIsNotSharedMimeInfoIsSaidToBeSo) {
  const std::string other = write_file("other.xml", "<?xml version='1.0'?>\n<!-- -->\n  <catalog/>\n");
  const Outcome got = classify({"--db", other, tree().path("image.png")});
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.err, "fns-classify: " + other +
                         ":3:3: not a shared-mime-info file (its root element is 'catalog', not 'mime-info')\n");
  const std::string broken = write_file("broken.xml", "<mime-info>\n  <mime-type type='a/b'>\n</mime-info>\n");
  const Outcome bad = classify({"--db", broken, tree().path("image.png")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("fns-classify: " + broken + ":3:3: ", 0), 0U) << bad.err;
}

TEST(HostileDatabases, PrintDbOfBytesTomlCannotHoldReadsBack) {
  const std::string xml = write_file(
      "bytes.xml",
      "<?xml version='1.0'?>\n<mime-info>\n"
      "<mime-type type='x/\xff'><glob pattern='*.one'/></mime-type>\n"
      "<mime-type type='x/ok'><comment>bad \xc0\xaf</comment><alias type='x/\xfe'/><glob pattern='*.png'/>"
      "</mime-type>\n</mime-info>\n");
  const Outcome printed = classify({"--db", xml, "--print-db"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string toml = write_file("bytes.toml", printed.out);
  const Outcome reread = classify({"--db", toml, "--mime-type", tree().path("image.png")});
  EXPECT_EQ(reread.status, 0) << reread.err;
  EXPECT_EQ(reread.out, tree().path("image.png") + ": x/ok\n");
  const Outcome lint = classify({"--db", xml, "--lint"});
  EXPECT_NE(lint.out.find("bytes.xml:4: x/ok: left out: the type's comment is not UTF-8"), std::string::npos)
      << lint.out;
}

// -z with a sample larger than the data: what the data hold comes whole.
TEST(HostileSamples, UncompressingIntoALargeSampleGivesTheWholeData) {
  std::string text;
  while (text.size() < (3U << 20)) text += "line of plain text\n";
  const std::string packed = write_file("big.txt.gz", compressed(text, ARCHIVE_FILTER_GZIP));
  const Outcome got = classify({"-z", "--bytes", "100000000", packed});
  EXPECT_EQ(got.status, 0) << got.err;
  // The compressed file's sample is its first block (it is no text), so its
  // size, in its last four bytes, is left out.
  EXPECT_EQ(got.out, packed + ": ASCII text (gzip compressed data, from Unix)\n");
}

}  // namespace
}  // namespace cli_test
