// A file swapped for something else between the status check and the open
// is never read as a kind it is not: the test seam swaps it at that very
// moment, through read_sample as the classifier calls it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cli/read/inspect.h"
#include "cli/read/safe_open.h"

namespace {

namespace fs = std::filesystem;

const std::string png("\x89PNG\r\n\x1a\n", 8);

class Swap : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fns_swap_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "victim").string();
    std::ofstream(file_) << "#!/bin/sh\n";
  }
  void TearDown() override {
    cli::test_seam::before_open = nullptr;
    swap_ = nullptr;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Reads the victim as the classifier does, with `swap` run between the
  // status check and the open.
  bool read(std::function<void()> swap, cli::Finding &finding, bool special_files = false) {
    swap_ = std::move(swap);
    cli::test_seam::before_open = [](const cli::Place &) {
      if (swap_) swap_();
    };
    cli::Sample sample;
    const bool read = cli::read_sample(file_.c_str(), cli::Looking{.special_files = special_files}, sample, finding);
    if (read) got_.assign(sample.bytes.begin(), sample.bytes.begin() + sample.length);
    return read;
  }

  // Puts `what` in the victim's place, as rename(2) does, in one step.
  void replace_with(const std::string &what) { ASSERT_EQ(rename(what.c_str(), file_.c_str()), 0) << std::strerror(errno); }

  fs::path dir_;
  std::string file_;
  std::string got_;
  static inline std::function<void()> swap_;
};

TEST_F(Swap, AFifoSwappedInIsClosedUnread) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO holds a PNG signature: read, it would be a PNG image data, and the
  // bytes would be gone from it.
  const int keeper = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  ASSERT_EQ(write(keeper, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  cli::Finding finding;
  EXPECT_FALSE(read([&] { replace_with(fifo); }, finding));
  EXPECT_EQ(finding.kind, cli::Finding::Kind::special);
  EXPECT_EQ(finding.text, "fifo (named pipe)");
  char back[16];
  EXPECT_EQ(::read(keeper, back, sizeof back), static_cast<ssize_t>(png.size())) << "the FIFO was read";
  close(keeper);
}

TEST_F(Swap, ADeviceSwappedInIsClosedUnread) {
  const std::string node = (dir_ / "zero").string();
  if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  {
    // A file system mounted nodev refuses to open device nodes at all.
    const int probe = open(node.c_str(), O_RDONLY);
    if (probe < 0) GTEST_SKIP() << "device nodes cannot be opened here: " << std::strerror(errno);
    close(probe);
  }
  cli::Finding finding;
  EXPECT_FALSE(read([&] { replace_with(node); }, finding));
  EXPECT_EQ(finding.kind, cli::Finding::Kind::special);
  EXPECT_EQ(finding.text, "character special (1/5)");
  EXPECT_EQ(finding.mime, std::string("inode/chardevice"));
}

TEST_F(Swap, ALinkOrADirectorySwappedInIsDescribed) {
  const std::string link = (dir_ / "link").string();
  ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
  cli::Finding finding;
  EXPECT_FALSE(read([&] { replace_with(link); }, finding));
  EXPECT_EQ(finding.text, "symbolic link to /dev/zero") << "a link is not followed unless -L";

  fs::remove(file_);
  std::ofstream(file_) << "again\n";
  const std::string sub = (dir_ / "sub").string();
  fs::create_directories(sub);
  EXPECT_FALSE(read(
      [&] {
        fs::remove(file_);
        replace_with(sub);
      },
      finding));
  EXPECT_EQ(finding.text, "directory");
}

TEST_F(Swap, AnotherRegularFileIsReadAsWhatTheNameNowNames) {
  const std::string other = (dir_ / "other").string();
  std::ofstream(other) << png << "and some more bytes";
  cli::Finding finding;
  ASSERT_TRUE(read([&] { replace_with(other); }, finding)) << finding.text;
  EXPECT_EQ(got_, png + "and some more bytes") << "read with the new file's own size";
}

TEST_F(Swap, WithSpecialFilesASwappedInFifoIsReadAsAsked) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cli::Finding finding;
  // No writer: the FIFO is read, and holds nothing.
  ASSERT_TRUE(read([&] { replace_with(fifo); }, finding, true)) << finding.text;
  EXPECT_EQ(got_, "");
}

TEST_F(Swap, AFileRemovedMeanwhileKeepsItsReason) {
  cli::Finding finding;
  EXPECT_FALSE(read([&] { fs::remove(file_); }, finding));
  EXPECT_EQ(finding.kind, cli::Finding::Kind::error);
  EXPECT_EQ(finding.text, "cannot open (No such file or directory)");
}

TEST_F(Swap, UntouchedTheFileIsRead) {
  cli::Finding finding;
  ASSERT_TRUE(read(nullptr, finding)) << finding.text;
  EXPECT_EQ(got_, "#!/bin/sh\n");
}

// The opened descriptor's status, as the check after the open asks it, is
// the one fstat gives, field for field that the classifier uses, for each
// kind of file it may be asked of.
TEST(DescriptorStatus, AgreesWithFstat) {
  const fs::path dir = fs::temp_directory_path() / ("fns_status_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "file").string();
  std::ofstream(file) << std::string(5000, 'x');
  ASSERT_EQ(chmod(file.c_str(), 04751), 0);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {file, dir.string(), std::string("/dev/null"), fifo}) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    struct stat direct {}, library {};
    ASSERT_EQ(cli::descriptor_status(fd, direct), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(fstat(fd, &library), 0) << path;
    EXPECT_EQ(direct.st_mode, library.st_mode) << path;
    EXPECT_EQ(direct.st_size, library.st_size) << path;
    EXPECT_EQ(direct.st_ino, library.st_ino) << path;
    EXPECT_EQ(direct.st_dev, library.st_dev) << path;
    EXPECT_EQ(direct.st_rdev, library.st_rdev) << path;
    EXPECT_EQ(direct.st_uid, library.st_uid) << path;
    EXPECT_EQ(direct.st_mtim.tv_sec, library.st_mtim.tv_sec) << path;
    EXPECT_EQ(direct.st_mtim.tv_nsec, library.st_mtim.tv_nsec) << path;
    close(fd);
  }
  // A descriptor that is not open fails as fstat does.
  struct stat st {};
  errno = 0;
  EXPECT_EQ(cli::descriptor_status(-1, st), -1);
  EXPECT_EQ(errno, EBADF);
  fs::remove_all(dir);
}

}  // namespace
