#include "cli/read/deferred_closes.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "cli/thread_sanitizer.h"

namespace cli {
namespace {

#if defined(SYS_close_range)
// ThreadSanitizer learns of closed descriptors from close alone.
constexpr bool ranges = !under_thread_sanitizer;

// Set once close_range has failed (a kernel without it, a filter that
// refuses it): descriptors are then closed one by one.
std::atomic<bool> no_ranges{false};
#endif

void close_run(int first, int last) {
#if defined(SYS_close_range)
  // Called directly: C libraries older than the call have no wrapper.
  if (ranges && first < last && !no_ranges.load(std::memory_order_relaxed)) {
    if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
    no_ranges.store(true, std::memory_order_relaxed);
  }
#endif
  for (int fd = first; fd <= last; ++fd) close(fd);
}

}  // namespace

void DeferredCloses::hold(std::size_t sharers) {
  // A sixteenth of the soft limit among those who share the table: a table
  // near its limit keeps its room.
  struct rlimit limit {};
  std::size_t room = most;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room = std::min<std::size_t>(room, static_cast<std::size_t>(limit.rlim_cur / 16) / std::max<std::size_t>(sharers, 1));
  room_ = room > 1 ? room : 0;
}

void DeferredCloses::close_later(Descriptor &fd) {
  const int taken = fd.release();
  if (taken < 0) return;
  if (room_ == 0) {
    close(taken);
    return;
  }
  fds_[count_++] = taken;
  if (count_ >= room_) close_all();
}

void DeferredCloses::close_all() {
  if (count_ == 0) return;
  std::sort(fds_.begin(), fds_.begin() + static_cast<std::ptrdiff_t>(count_));
  std::size_t first = 0;
  for (std::size_t i = 1; i <= count_; ++i) {
    if (i == count_ || fds_[i] != fds_[i - 1] + 1) {
      close_run(fds_[first], fds_[i - 1]);
      first = i;
    }
  }
  count_ = 0;
}

}  // namespace cli
