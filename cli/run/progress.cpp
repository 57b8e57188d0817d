/*
 * A thread of its own redraws the line from the atomic count, so that adding to the count never
 * waits for the terminal. The destructor sets stopping_, wakes that thread and joins it, so
 * nothing is drawn once it returns. When not enabled, no thread exists and there is nothing to
 * join.
 */
#include "cli/run/progress.h"

#include <unistd.h>

namespace cli {
namespace {

// 1234567 as "1,234,567".
std::string grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // In 1234567 the commas go in at i = 1 and i = 4, where 6 and 3 digits are left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void write_all(int fd, const std::string &text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return;  // progress is no reason to fail a run
    written += static_cast<std::size_t>(n);
  }
}

// Back to the line's start and erase it.
constexpr const char *clear_line = "\r\033[K";

}  // namespace

bool progress_wanted(bool results_to_terminal) { return !results_to_terminal && isatty(STDERR_FILENO) == 1; }

std::string progress_line(std::size_t files, double seconds) {
  // The fraction is dropped: 10 files in 4 seconds give 2.
  const auto rate = seconds > 0 ? static_cast<std::size_t>(static_cast<double>(files) / seconds) : 0;
  return "fns-classify: " + grouped(files) + " files, " + grouped(rate) + " files/s";
}

Progress::Progress(bool enabled, int fd, std::chrono::milliseconds after, std::chrono::milliseconds every) : fd_(fd) {
  if (enabled) thread_ = std::thread([this, after, every] { draw_until_stopped(after, every); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    // Without the lock the flag could change between the thread's check and its sleep, and the
    // wake would be lost.
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Progress::draw_until_stopped(std::chrono::milliseconds after, std::chrono::milliseconds every) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> hold(lock_);
  // Stopped within the delay: no line was drawn, so none is cleared.
  if (wake_.wait_for(hold, after, [this] { return stopping_; })) return;
  do {
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    write_all(fd_, clear_line + progress_line(done_.load(std::memory_order_relaxed), taken.count()));
  } while (!wake_.wait_for(hold, every, [this] { return stopping_; }));
  write_all(fd_, clear_line);
}

}  // namespace cli
