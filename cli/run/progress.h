// A progress line for long runs: files done and the rate, redrawn in place
// on standard error while it is a terminal that no result lines go to.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace cli {

class Progress {
 public:
  // Draws on fd, from `after` on (short runs never show a line), every
  // `every`, until destroyed; then the line is cleared. Not enabled, it
  // only counts.
  Progress(bool enabled, int fd = 2, std::chrono::milliseconds after = std::chrono::seconds(1),
           std::chrono::milliseconds every = std::chrono::milliseconds(250));
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void add(std::size_t files) { done_.fetch_add(files, std::memory_order_relaxed); }

 private:
  void draw_until_stopped(std::chrono::milliseconds after, std::chrono::milliseconds every);

  std::atomic<std::size_t> done_{0};
  int fd_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// Whether a run shows progress: standard error is a terminal, and the
// results do not go to a terminal themselves (they show how far the run is,
// and a line redrawn among them would be torn).
bool progress_wanted(bool results_to_terminal);

// "fns-classify: 12,345 files, 6,789 files/s" for the count and the seconds
// the run has taken.
std::string progress_line(std::size_t files, double seconds);

}  // namespace cli
