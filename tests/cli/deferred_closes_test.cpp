// The descriptors of files looked at are closed a batch at a time: only
// those handed over are closed, none is closed before its time unless none
// may be held, and a low limit on open descriptors holds none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "cli/read/deferred_closes.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

std::vector<int> open_some(std::size_t count) {
  std::vector<int> fds;
  for (std::size_t i = 0; i < count; ++i) fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  return fds;
}

TEST(DeferredCloses, ClosesWhatItWasGivenAndNothingBetween) {
  // Consecutive numbers with ones not handed over among them: each run of
  // those handed over is closed, the others stay open.
  const std::vector<int> fds = open_some(7);
  for (const int fd : fds) ASSERT_GE(fd, 0);
  const std::vector<bool> handed = {true, true, false, true, false, false, true};
  cli::DeferredCloses closes;
  closes.hold();
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (!handed[i]) continue;
    cli::Descriptor fd(fds[i]);
    closes.close_later(fd);
    EXPECT_FALSE(fd) << "handed over";
  }
  EXPECT_EQ(closes.held(), 4u);
  for (const int fd : fds) EXPECT_TRUE(is_open(fd)) << fd << " closed before its time";
  closes.close_all();
  EXPECT_EQ(closes.held(), 0u);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    EXPECT_EQ(is_open(fds[i]), !handed[i]) << "descriptor " << i;
    if (!handed[i]) close(fds[i]);
  }
}

TEST(DeferredCloses, ClosesAtOnceUnlessToldToHoldAndNeverABorrowedOne) {
  cli::DeferredCloses closes;
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  cli::Descriptor owned(fd);
  closes.close_later(owned);
  EXPECT_FALSE(is_open(fd)) << "not holding: closed at once";
  EXPECT_EQ(closes.held(), 0u);

  closes.hold();
  const int kept = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  cli::Descriptor borrowed(kept, false);
  closes.close_later(borrowed);
  EXPECT_EQ(closes.held(), 0u);
  closes.close_all();
  EXPECT_TRUE(is_open(kept)) << "a borrowed descriptor is the owner's to close";
  close(kept);
}

TEST(DeferredCloses, ClosesThemAllWhenFullAndWhenDestroyed) {
  // Only if the limit allows holding all of them is the room the most.
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur / 16 < cli::DeferredCloses::most)
    GTEST_SKIP() << "the limit on open descriptors is too low to hold " << cli::DeferredCloses::most;
  std::vector<int> fds = open_some(cli::DeferredCloses::most + 3);
  {
    cli::DeferredCloses closes;
    closes.hold();
    for (std::size_t i = 0; i < fds.size(); ++i) {
      ASSERT_GE(fds[i], 0);
      cli::Descriptor fd(fds[i]);
      closes.close_later(fd);
      if (i + 1 == cli::DeferredCloses::most) {
        EXPECT_EQ(closes.held(), 0u) << "full: all closed";
        for (std::size_t j = 0; j <= i; ++j) EXPECT_FALSE(is_open(fds[j])) << j;
      }
    }
    EXPECT_EQ(closes.held(), 3u);
    for (std::size_t j = cli::DeferredCloses::most; j < fds.size(); ++j) EXPECT_TRUE(is_open(fds[j])) << j;
  }
  for (const int fd : fds) EXPECT_FALSE(is_open(fd)) << fd << " left open";
}

TEST(DeferredCloses, ALowLimitOrManySharersHoldNone) {
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  struct Case {
    rlim_t limit;
    std::size_t sharers;
    bool holds;
  };
  // A sixteenth of the limit among the sharers: more than one is held, or none.
  const Case cases[] = {{31, 1, false}, {48, 1, true}, {256, 8, true}, {256, 16, false}, {1024, 64, false}};
  for (const Case &c : cases) {
    if (was.rlim_max != RLIM_INFINITY && was.rlim_max < c.limit) continue;
    struct rlimit low = was;
    low.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    cli::DeferredCloses closes;
    closes.hold(c.sharers);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    cli::Descriptor d(fd);
    closes.close_later(d);
    EXPECT_EQ(is_open(fd), c.holds) << "limit " << c.limit << ", sharers " << c.sharers;
    closes.close_all();
    EXPECT_FALSE(is_open(fd));
  }
}

}  // namespace
