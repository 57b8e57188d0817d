// fns-classify -r: whole trees walked in path order whatever the workers,
// links followed only with -L and loops noticed, FIFOs never waited on,
// unreadable folders reported, trees deeper than any path the system takes,
// and --summary's counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// Binary bytes after the signature: the built-in database names images
// among binary data only.
const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);

class Walk : public testing::Test {
 protected:
  void SetUp() override {
    root_ = tree().path(std::string("walk_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }

  std::string at(const std::string &name) const { return root_ + "/" + name; }
  std::string put(const std::string &name, const std::string &content) const {
    const std::string path = at(name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void folder(const std::string &name) const { fs::create_directories(at(name)); }

  std::string root_;
};

TEST_F(Walk, EntriesComeOutSortedByTheirNamesBytesEachFolderInItsPlace) {
  put("b.png", png);
  put("B.gif", gif);                // an upper-case name sorts first
  put("a/inner.gif", gif);          // a folder's files right where its name sorts
  put("a.png", png);                // after a/, as "a" sorts before "a.png"
  put("a/deeper/last.png", png);
  folder("a/empty");                // an empty folder gives no line
  put("\xc3\xa9t\xc3\xa9.png", png);  // bytes above 127 sort last
  const Outcome got = classify({"-r", root_});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                at("B.gif") + ": GIF image data, version 89a, 1 x 1",
                                at("a/deeper/last.png") + ": PNG image data",
                                at("a/inner.gif") + ": GIF image data, version 89a, 1 x 1",
                                at("a.png") + ": PNG image data",
                                at("b.png") + ": PNG image data",
                                at("\xc3\xa9t\xc3\xa9.png") + ": PNG image data",
                            }));
}

TEST_F(Walk, FilesGivenBesideFoldersKeepTheirPlaceAndFoldersAreWalkedWithTheirNamesAsGiven) {
  put("x/one.png", png);
  put("lone.gif", gif);
  fs::create_symlink("x", at("to_x"));  // a folder given through a link is walked
  const Outcome got = classify({"-r", at("lone.gif"), at("x/"), at("to_x"), "-"}, {.input = gif});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                at("lone.gif") + ": GIF image data, version 89a, 1 x 1",
                                at("x/one.png") + ": PNG image data",
                                at("to_x/one.png") + ": PNG image data",
                                "/dev/stdin: GIF image data, version 89a, 1 x 1",
                            }));
  // Without a FILE, the walk is of the folder it runs in.
  const Outcome here = classify({"-r"}, {.cwd = at("x")});
  EXPECT_EQ(here.out, "./one.png: PNG image data\n") << here.err;
}

// Many folders of many files, so that the workers overlap: every count of
// workers, and a file a task (-n), gives the same bytes.
TEST_F(Walk, OneWorkerAndManyWriteTheSameLines) {
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 70; ++f) {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) on "d" + std::string.
      std::string name = "d";
      name.append(std::to_string(d % 7)).append("/s").append(std::to_string(d)).append("/f").append(std::to_string(f));
      if (f % 3 == 0) name += ".c";
      put(name, f % 3 == 0 ? "#include <stdio.h>\n" : f % 3 == 1 ? png : gif);
    }
  }
  folder("d3/s10/nested/deeper");
  put("d3/s10/nested/deeper/x", "#!/bin/sh\n");
  const Outcome one = classify({"-r", "-j", "1", root_});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(lines(one.out).size(), 40u * 70u + 1);
  for (const std::vector<std::string> &more :
       {std::vector<std::string>{"-j", "2"}, {"-j", "8"}, {"-j", "33"}, {"-j", "8", "-n"}, {}}) {
    std::vector<std::string> args = {"-r", root_};
    args.insert(args.end(), more.begin(), more.end());
    const Outcome many = classify(args);
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, one.out) << testing::PrintToString(more);
  }
}

// Hundreds of folders, their files before, between and after their
// subfolders, some larger than a task: every count of workers writes the
// bytes one worker writes, with descriptor tables of their own or sharing
// the process's (as where the system refuses a table of one's own), and
// with a bound on what is held ahead of the writer small enough that the
// walk keeps waiting on it.
TEST_F(Walk, ManyWorkersOverManyFoldersWriteOneWorkersBytes) {
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 12; ++b) {
      const std::string dir = "t" + std::to_string(a) + "/u" + std::to_string(b);
      const int files = b == 5 ? 150 : 6;
      for (int f = 0; f < files; ++f) {
        std::string name = dir;
        // Files sorting before ("a"), among ("m") and after ("z") the subfolders.
        name.append(f % 3 == 0 ? "/a" : f % 3 == 1 ? "/m" : "/z").append(std::to_string(f));
        put(name, f % 2 == 0 ? png : "#!/bin/sh\n");
      }
      put(dir + "/l/v/w", gif);
      put(dir + "/n/x", gif);
      folder(dir + "/n/empty");
    }
    put("t" + std::to_string(a) + "/top.png", png);
  }
  const Outcome one = classify({"-r", "-j", "1", root_});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(lines(one.out).size(), 8u * (11u * 6u + 150u + 2u * 12u + 1u));
  const std::vector<std::pair<std::string, std::string>> shared = {{"FNS_SHARED_DESCRIPTORS", "1"}};
  const std::vector<std::pair<std::string, std::string>> small_bound = {{"FNS_ENTRIES_AHEAD", "8"}};
  const std::vector<std::pair<std::string, std::string>> both = {{"FNS_SHARED_DESCRIPTORS", "1"},
                                                                 {"FNS_ENTRIES_AHEAD", "1"}};
  for (const std::string jobs : {"2", "4", "16", "40"}) {
    for (const auto &environment : {std::vector<std::pair<std::string, std::string>>{}, shared, small_bound, both}) {
      const Outcome many = classify({"-r", "-j", jobs, root_}, {.environment = environment});
      EXPECT_EQ(many.status, 0) << many.err;
      EXPECT_TRUE(many.out == one.out) << "-j " << jobs << " " << testing::PrintToString(environment);
    }
  }
  const Outcome bounded = classify({"-r", "-j", "1", root_}, {.environment = small_bound});
  EXPECT_TRUE(bounded.out == one.out);
}

TEST_F(Walk, LinksAreDescribedUnlessLFollowsThem) {
  put("in/target.png", png);
  const std::string outside = tree().path("walk_outside_" + std::to_string(getpid()));
  fs::remove_all(outside);
  fs::create_directories(outside);
  std::ofstream(outside + "/far.gif", std::ios::binary) << gif;
  fs::create_symlink("target.png", at("in/file_link"));  // to a file inside the tree
  fs::create_symlink(outside, at("out_link"));           // to a folder outside it
  fs::create_symlink("nowhere", at("zz_dangling"));
  const Outcome plain = classify({"-r", root_});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(lines(plain.out), (std::vector<std::string>{
                                  at("in/file_link") + ": symbolic link to target.png",
                                  at("in/target.png") + ": PNG image data",
                                  at("out_link") + ": symbolic link to " + outside,
                                  at("zz_dangling") + ": broken symbolic link to nowhere",
                              }));
  // -E: a broken link is a file that cannot be read, followed or not.
  EXPECT_EQ(classify({"-r", "-E", root_}).status, 1);
  const Outcome followed = classify({"-r", "-L", root_});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_EQ(lines(followed.out), (std::vector<std::string>{
                                     at("in/file_link") + ": PNG image data",
                                     at("in/target.png") + ": PNG image data",
                                     at("out_link/far.gif") + ": GIF image data, version 89a, 1 x 1",
                                     at("zz_dangling") + ": broken symbolic link to nowhere",
                                 }));
  fs::remove_all(outside);
}

TEST_F(Walk, ALoopThroughLinksIsNoticedAndTheWalkGoesOn) {
  put("a/b/file.png", png);
  fs::create_symlink("..", at("a/b/up"));      // back to a
  fs::create_symlink(root_, at("a/b/top"));    // back to the root, by its whole name
  put("a/z.gif", gif);
  for (const char *jobs : {"1", "4"}) {
    const Outcome got = classify({"-r", "-L", "-j", jobs, root_});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                  at("a/b/file.png") + ": PNG image data",
                                  at("a/b/top") + ": directory loop (back to " + root_ + ")",
                                  at("a/b/up") + ": directory loop (back to " + at("a") + ")",
                                  at("a/z.gif") + ": GIF image data, version 89a, 1 x 1",
                              }))
        << jobs;
  }
  // A loop is a link that cannot be followed: -E says so.
  const Outcome strict = classify({"-r", "-L", "-E", root_});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.out.find(at("a/b/up") + ": ERROR: directory loop"), std::string::npos) << strict.out;
}

// Deep in a long chain, a link back to a far ancestor is a loop; a link to
// a directory walked elsewhere, which is no ancestor, is walked again. The
// ancestors are found by depth, not by going up each one.
TEST_F(Walk, ALoopFarUpADeepChainIsFoundAndALinkElsewhereIsWalked) {
  std::string chain = "chain";
  std::string at_200, at_500;
  for (int depth = 1; depth <= 700; ++depth) {
    chain += "/d";
    if (depth == 200) at_200 = chain;
    if (depth == 500) at_500 = chain;
  }
  put(chain + "/bottom.png", png);
  put("side/x.png", png);
  std::string up;
  for (int i = 0; i < 300; ++i) up += "../";
  up.pop_back();
  fs::create_symlink(up, at(at_500 + "/back"));
  fs::create_symlink(at("side"), at(at_500 + "/side_link"));
  for (const char *jobs : {"1", "4"}) {
    const Outcome got = classify({"-r", "-L", "-j", jobs, root_});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                  at(at_500 + "/back") + ": directory loop (back to " + at(at_200) + ")",
                                  at(chain + "/bottom.png") + ": PNG image data",
                                  at(at_500 + "/side_link/x.png") + ": PNG image data",
                                  at("side/x.png") + ": PNG image data",
                              }))
        << jobs;
  }
}

TEST_F(Walk, AFifoIsDescribedNeverWaitedOnAndReadOnlyWithS) {
  folder("p");
  ASSERT_EQ(mkfifo(at("p/fifo").c_str(), 0600), 0) << std::strerror(errno);
  put("p/q.png", png);
  const Outcome got = classify({"-r", root_});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, at("p/fifo") + ": fifo (named pipe)\n" + at("p/q.png") + ": PNG image data\n");
  // With -s a FIFO without a writer is read, and holds nothing.
  const Outcome read = classify({"-r", "-s", root_});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, at("p/fifo") + ": empty\n" + at("p/q.png") + ": PNG image data\n");
}

// A FIFO read with -s waits for its writer, which the test holds back until
// the line before it has come: lines are written while the walk goes on.
TEST_F(Walk, LinesComeOutWhileTheWalkGoesOn) {
  put("a.png", png);
  const std::string fifo = at("z_fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // a writer, so that reads wait
  ASSERT_GE(writer, 0);
  std::FILE *walk = popen((std::string(FNS_CLASSIFY) + " -r -s -n -j 2 '" + root_ + "'").c_str(), "r");
  ASSERT_NE(walk, nullptr);
  char line[4096];
  ASSERT_NE(std::fgets(line, sizeof line, walk), nullptr);
  EXPECT_EQ(std::string(line), at("a.png") + ": PNG image data\n");
  // The FIFO's line cannot have been done before its bytes are written.
  ASSERT_EQ(write(writer, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  // A reader's end keeps the bytes for the walk, should it open the FIFO
  // only now; with no writer left, its read ends after them.
  const int keeper = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  close(writer);
  ASSERT_NE(std::fgets(line, sizeof line, walk), nullptr);
  EXPECT_EQ(std::string(line), fifo + ": PNG image data\n");
  EXPECT_EQ(pclose(walk), 0);
  close(keeper);
}

TEST_F(Walk, AnUnreadableFolderIsReportedInItsPlaceAndTheWalkGoesOn) {
  put("a/first.png", png);
  put("b/locked/hidden.png", png);
  put("b/open.gif", gif);
  put("c/last.png", png);
  put("d/no_entry/inside.png", png);
  // As root the program runs as nobody, for whom these modes hold.
  ASSERT_EQ(chmod(at("b/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(at("d/no_entry").c_str(), 0444), 0);  // listed, but nothing in it can be opened
  for (const std::string &dir : {tree().root, root_, at("a"), at("b"), at("c"), at("d")})
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const Outcome got = classify({"-r", root_}, {.unprivileged = true});
  chmod(at("b/locked").c_str(), 0755);  // so that the tree can be removed
  chmod(at("d/no_entry").c_str(), 0755);
  if (got.status == cannot_drop_privileges) GTEST_SKIP() << "cannot run the program as nobody";
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                at("a/first.png") + ": PNG image data",
                                at("b/locked") + ": cannot open directory (Permission denied)",
                                at("b/open.gif") + ": GIF image data, version 89a, 1 x 1",
                                at("c/last.png") + ": PNG image data",
                                at("d/no_entry/inside.png") + ": cannot open (Permission denied)",
                            }));
}

// Each level is made from the one above it: the whole path is far longer
// than the system takes. Removed the same way, a level at a time.
class DeepWalk : public Walk {
 protected:
  static constexpr int levels = 10000;

  void make() {
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
      ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << std::strerror(errno);
      const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    const int file = openat(fd, "bottom.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    close(file);
    close(fd);
  }

  // Moves each level's folder up in place of its parent, then removes the
  // parent: every call takes a short name.
  void TearDown() override {
    const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
      if (renameat(fd, "d/d", fd, "next") != 0) {
        unlinkat(fd, "d/bottom.png", 0);
        unlinkat(fd, "d", AT_REMOVEDIR);
        break;
      }
      if (unlinkat(fd, "d", AT_REMOVEDIR) != 0 || renameat(fd, "next", fd, "d") != 0) break;
    }
    close(fd);
  }
};

TEST_F(DeepWalk, TenThousandLevelsAreWalkedWithEveryCountOfWorkers) {
  make();
  std::string expected = root_;
  for (int i = 0; i < levels; ++i) expected += "/d";
  expected += "/bottom.png: PNG image data\n";
  ASSERT_GT(expected.size(), 4 * PATH_MAX);
  for (const char *jobs : {"1", "4"}) {
    const Outcome got = classify({"-r", "-j", jobs, root_});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected) << jobs;
  }
}

TEST_F(Walk, XStaysOnTheFileSystemOfEachFolderGiven) {
  // A folder of another file system, reached through a link that -L follows.
  struct stat here, there;
  const std::string other = "/proc/self/fdinfo";
  ASSERT_EQ(stat(root_.c_str(), &here), 0);
  if (stat(other.c_str(), &there) != 0 || there.st_dev == here.st_dev) GTEST_SKIP() << other << " is no other file system";
  fs::create_symlink(other, at("elsewhere"));
  put("mine.png", png);
  const Outcome stay = classify({"-r", "-L", "-x", root_});
  EXPECT_EQ(stay.status, 0) << stay.err;
  EXPECT_EQ(stay.out, at("mine.png") + ": PNG image data\n");
  const Outcome go = classify({"-r", "-L", root_});
  EXPECT_EQ(go.status, 0) << go.err;
  EXPECT_NE(go.out.find(at("elsewhere/0") + ": "), std::string::npos) << go.out;
}

TEST_F(Walk, TheSummaryCountsEachKindAndItsSizeLargestFirst) {
  put("a/one.png", png + std::string(100, 'x'));  // 116 bytes
  put("a/two.png", png);                          // 16
  put("b/three.png", png);                        // 16: 148 in all
  put("b/anim.gif", gif + std::string(200, 'y'));  // 213: the largest
  put("c/x.gif", gif);                              // 13
  put("c/empty", "");
  put("c/y.png", png);                              // 16
  ASSERT_EQ(mkfifo(at("c/fifo").c_str(), 0600), 0);
  const std::vector<std::string> expected = {"4\t164\tPNG image data", "2\t226\tGIF image data", "1\t0\tempty",
                                             "1\t0\tfifo (named pipe)"};
  // Sorted by size: GIF first.
  const std::vector<std::string> by_size = {expected[1], expected[0], expected[2], expected[3]};
  for (const char *jobs : {"1", "3"}) {
    const Outcome got = classify({"-r", "--summary", "-j", jobs, root_});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(lines(got.out), by_size) << jobs;
  }
  // In MIME types, and of files given by name as well.
  const Outcome mime = classify({"--summary", "--mime-type", at("a/one.png"), at("c/x.gif"), at("c/y.png")});
  EXPECT_EQ(lines(mime.out), (std::vector<std::string>{"2\t132\timage/png", "1\t13\timage/gif"})) << mime.err;

  const Outcome json = classify({"-r", "--summary", "--json", root_});
  EXPECT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(lines(json.out).size(), 1u) << json.out;
  const auto object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["files"], 8);
  EXPECT_EQ(object["bytes"], 226 + 164);
  ASSERT_EQ(object["kinds"].size(), 4u);
  EXPECT_EQ(object["kinds"][0], (nlohmann::json{{"name", "GIF image data"}, {"count", 2}, {"bytes", 226}}));
  EXPECT_EQ(object["kinds"][1], (nlohmann::json{{"name", "PNG image data"}, {"count", 4}, {"bytes", 164}}));
}

TEST_F(Walk, JsonLinesAndBriefLinesWalkTheSameWay) {
  put("k/a.png", png);
  put("k/b.gif", gif);
  const Outcome brief = classify({"-r", "-b", root_});
  EXPECT_EQ(brief.out, "PNG image data\nGIF image data, version 89a, 1 x 1\n");
  const Outcome json = classify({"-r", "--json", root_});
  const auto rows = lines(json.out);
  ASSERT_EQ(rows.size(), 2u) << json.out;
  EXPECT_EQ(nlohmann::json::parse(rows[0])["file"], at("k/a.png"));
  EXPECT_EQ(nlohmann::json::parse(rows[1])["mime"], "image/gif");
}

TEST(TreeOptions, RecursiveAndSummaryDoNotGoWithTheAuthoringTools) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-r", "--explain", "x"}, {"--summary", "--explain", "x"}, {"-r", "--list"},
        {"--summary", "--lint"}}) {
    const Outcome got = classify(args);
    EXPECT_EQ(got.status, 2) << testing::PrintToString(args) << got.out;
    EXPECT_NE(got.err.find("fns-classify: "), std::string::npos) << got.err;
  }
}

}  // namespace
}  // namespace cli_test
