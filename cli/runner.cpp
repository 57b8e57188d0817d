#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/inspect.h"
#include "cli/report.h"

namespace cli {
namespace {

// Files are handed out in batches: few enough hand-offs to cost nothing, small
// enough that the first lines appear at once and the workers stay balanced.
constexpr std::size_t batch_size = 64;

struct Batch {
  std::string text;
  std::atomic<bool> done{false};
};

void run_batch(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
               std::size_t first, Sample &sample, std::string &text) {
  const std::size_t last = std::min(files.size(), first + batch_size);
  for (std::size_t i = first; i < last; ++i) {
    const Finding finding =
        inspect(engine, files[i].c_str(), options.follow_links, options.bytes, sample, wants_charset(options));
    append_report(text, options, engine.database(), files[i], finding);
  }
}

bool write_text(std::FILE *out, const std::string &text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

bool classify_all(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
                  std::FILE *out) {
  const std::size_t batches = (files.size() + batch_size - 1) / batch_size;
  const std::size_t workers = std::min<std::size_t>(options.jobs, batches);
  bool written = true;

  if (workers <= 1) {
    Sample sample;
    std::string text;
    for (std::size_t b = 0; b < batches && written; ++b) {
      text.clear();
      run_batch(engine, options, files, b * batch_size, sample, text);
      written = write_text(out, text);
    }
    return written && std::fflush(out) == 0;
  }

  auto results = std::make_unique<Batch[]>(batches);
  std::atomic<std::size_t> next{0};
  // Set when the output fails or a worker throws: from then on the workers
  // only mark the remaining batches done, so that nobody waits for them.
  std::atomic<bool> stop{false};
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto work = [&] {
    Sample sample;
    for (std::size_t b; (b = next.fetch_add(1)) < batches;) {
      if (!stop.load(std::memory_order_relaxed)) {
        try {
          run_batch(engine, options, files, b * batch_size, sample, results[b].text);
        } catch (...) {
          const std::lock_guard<std::mutex> hold(failure_lock);
          if (!failure) failure = std::current_exception();
          stop.store(true);
        }
      }
      results[b].done.store(true, std::memory_order_release);
      results[b].done.notify_one();
    }
  };
  std::vector<std::jthread> pool;
  try {
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work);
  } catch (...) {
    // The workers already started drain the batches and are joined.
    stop.store(true);
    throw;
  }
  // This thread writes the batches in order as they complete.
  for (std::size_t b = 0; b < batches; ++b) {
    results[b].done.wait(false, std::memory_order_acquire);
    if (stop.load()) break;
    if (!write_text(out, results[b].text)) {
      written = false;
      stop.store(true);
      break;
    }
    std::string().swap(results[b].text);
  }
  pool.clear();  // joins
  if (failure) std::rethrow_exception(failure);
  return written && std::fflush(out) == 0;
}

}  // namespace cli
