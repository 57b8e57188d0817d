// A worker opens again a directory another worker listed: from its own
// descriptor of the parent, refusing what has taken the listed directory's
// place since (another directory renamed there, a link to it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/run/directory_cursor.h"

namespace {

namespace fs = std::filesystem;

// Counts the nodes given back, as the walk would free them.
class Counting final : public cli::NodeOwner {
 public:
  void release(cli::Node &node) override {
    node.refs.fetch_sub(1);
    ++released;
  }
  int released = 0;
};

class Cursor : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fns_cursor_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "a" / "b");
    fs::create_directories(dir_ / "other");
    top_.entries.resize(1);
    top_.entries[0].name = dir_.string();
    root_.entries.resize(2);
    root_.entries[0].name = "a";
    a_.entries.resize(1);
    a_.entries[0].name = "b";
    place(root_, top_, 0);
    place(a_, root_, 0);
    place(b_, a_, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes node the child of parent at its entry index, as listed now.
  static void place(cli::Node &node, cli::Node &parent, std::uint32_t index) {
    cli::adopt(node, parent);
    node.index = index;
    node.self = &parent.entries[index];
    std::string path;
    for (const cli::Node *n = &node; n->parent != nullptr; n = n->parent)
      path = n->self->name + (path.empty() ? "" : "/" + path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    node.dev = st.st_dev;
    node.ino = st.st_ino;
  }
  static bool same(int fd, const cli::Node &node) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == node.dev && st.st_ino == node.ino;
  }

  fs::path dir_;
  cli::Node top_, root_, a_, b_;
  Counting owner_;
};

TEST_F(Cursor, ReachesADirectoryListedElsewhereAndGoesBackUpWithoutOpening) {
  cli::DirectoryCursor cursor(owner_, false);
  const int b = cursor.reach(b_);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(same(b, b_));
  EXPECT_EQ(b_.refs.load(), 1);  // held while open
  // Its ancestors are held too: reaching one opens nothing and closes b.
  const int a = cursor.reach(a_);
  ASSERT_GE(a, 0);
  EXPECT_TRUE(same(a, a_));
  EXPECT_EQ(b_.refs.load(), 0);
  EXPECT_EQ(fcntl(b, F_GETFD), -1);
  EXPECT_EQ(cursor.reach(top_), AT_FDCWD);
}

TEST_F(Cursor, RefusesWhatTookTheListedDirectorysPlace) {
  // Table: what is put where a/b was.
  const struct {
    const char *what;
    void (*swap)(const fs::path &b, const fs::path &other);
    int error;
  } cases[] = {
      {"another directory renamed in", [](const fs::path &b, const fs::path &other) {
         fs::rename(b, b.parent_path() / "was_b");
         fs::rename(other, b);
       }, ESTALE},
      {"a link to the directory", [](const fs::path &b, const fs::path &) {
         fs::rename(b, b.parent_path() / "was_b");
         fs::create_directory_symlink("was_b", b);
       }, ENOTDIR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "a" / "b");
    fs::create_directories(dir_ / "other");
    // Made again, the folders are other inodes: every node is placed anew.
    place(root_, top_, 0);
    place(a_, root_, 0);
    place(b_, a_, 0);
    cli::DirectoryCursor cursor(owner_, false);
    ASSERT_GE(cursor.reach(a_), 0);
    c.swap(dir_ / "a" / "b", dir_ / "other");
    errno = 0;
    EXPECT_EQ(cursor.reach(b_), -1);
    EXPECT_EQ(errno, c.error);
    // The parent it held is still reached.
    EXPECT_TRUE(same(cursor.reach(a_), a_));
  }
}

TEST_F(Cursor, KeepsOnlySoManyDirectoriesOpenHoweverDeep) {
  // A chain deeper than the cursor keeps open.
  constexpr int depth = static_cast<int>(cli::DirectoryCursor::kept_open) * 2 + 3;
  std::vector<std::unique_ptr<cli::Node>> chain;
  fs::path path = dir_ / "a" / "b";
  cli::Node *parent = &b_;
  for (int i = 0; i < depth; ++i) {
    path /= "d";
    fs::create_directory(path);
    parent->entries.resize(1);
    parent->entries[0].name = "d";
    chain.push_back(std::make_unique<cli::Node>());
    place(*chain.back(), *parent, 0);
    parent = chain.back().get();
  }
  cli::DirectoryCursor cursor(owner_, false);
  const int deepest = cursor.reach(*chain.back());
  ASSERT_GE(deepest, 0);
  EXPECT_TRUE(same(deepest, *chain.back()));
  int held = 0;
  for (const auto &node : chain) held += node->refs.load();
  held += a_.refs.load() + b_.refs.load() + root_.refs.load();
  EXPECT_EQ(held, static_cast<int>(cli::DirectoryCursor::kept_open));
  // Back up past what it holds: opened again from the top.
  EXPECT_TRUE(same(cursor.reach(a_), a_));
}

}  // namespace
