#include "cli/run/runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>

#include "cli/read/inspect.h"
#include "cli/read/look.h"
#include "cli/report/report.h"

namespace cli {
namespace {

// Files are handed out in batches: few enough hand-offs to cost nothing, small
// enough that the first lines appear at once and the workers stay balanced.
// With -n each file is a batch of its own, written as soon as it is done.
constexpr std::size_t batch_size = 64;

std::size_t batch_size_for(const Options &options) { return options.no_buffer ? 1 : batch_size; }

struct Batch {
  std::string text;
  bool unreadable = false;
  std::atomic<bool> done{false};
};

// Returns whether some file of the batch could not be read.
bool run_batch(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
               std::size_t first, Workspace &work, std::string &text, Tally &tally, Progress &progress) {
  const std::size_t last = std::min(files.size(), first + batch_size_for(options));
  bool any_unreadable = false;
  for (std::size_t i = first; i < last; ++i) {
    const Looked looked = look(engine, options, files[i].c_str(), work);
    any_unreadable = record(engine, options, files[i], looked, work.sample.size, text, tally) || any_unreadable;
  }
  progress.add(last - first);
  return any_unreadable;
}

bool write_text(std::FILE *out, const std::string &text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

bool record(const host::Engine &engine, const Options &options, std::string_view file, const Looked &looked,
            std::uint64_t bytes, std::string &text, Tally &tally) {
  // A file that was not read has no size of its own to count.
  const bool read = looked.kind.kind == Finding::Kind::entry || looked.kind.kind == Finding::Kind::unrecognised ||
                    looked.kind.was_read;
  if (options.summary) {
    tally.add(options, engine.database(), looked, read ? bytes : 0);
  } else {
    const ReportExtras extras{looked.more, looked.container ? &*looked.container : nullptr};
    append_report(text, options, engine.database(), file, looked.kind, extras);
  }
  return unreadable(looked.kind);
}

bool classify_all(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
                  std::FILE *out, RunTotals &totals, Progress &progress) {
  const std::size_t size = batch_size_for(options);
  const std::size_t batches = (files.size() + size - 1) / size;
  const std::size_t workers = std::min<std::size_t>(options.jobs, batches);
  bool written = true;
  bool any_unreadable = false;
  const auto finish = [&] {
    totals.unreadable = totals.unreadable || any_unreadable;
    return written && std::fflush(out) == 0;
  };
  // -n: what is written reaches the output at once.
  const auto flushed = [&] { return !options.no_buffer || std::fflush(out) == 0; };

  if (workers <= 1) {
    Workspace work;
    std::string text;
    for (std::size_t b = 0; b < batches && written; ++b) {
      text.clear();
      any_unreadable = run_batch(engine, options, files, b * size, work, text, totals.tally, progress) || any_unreadable;
      written = write_text(out, text) && flushed();
    }
    return finish();
  }

  auto results = std::make_unique<Batch[]>(batches);
  std::atomic<std::size_t> next{0};
  // Set when the output fails or a worker throws: from then on the workers
  // only mark the remaining batches done, so that nobody waits for them.
  std::atomic<bool> stop{false};
  std::mutex failure_lock;
  std::exception_ptr failure;
  // Each worker counts kinds on its own; the counts are merged at the end.
  std::vector<Tally> tallies(workers);
  auto work = [&](Tally &tally) {
    Workspace workspace;
    for (std::size_t b; (b = next.fetch_add(1)) < batches;) {
      if (!stop.load(std::memory_order_relaxed)) {
        try {
          results[b].unreadable =
              run_batch(engine, options, files, b * size, workspace, results[b].text, tally, progress);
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
    for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work, std::ref(tallies[w]));
  } catch (...) {
    // The workers already started drain the batches and are joined.
    stop.store(true);
    throw;
  }
  // This thread writes the batches in order as they complete.
  for (std::size_t b = 0; b < batches; ++b) {
    results[b].done.wait(false, std::memory_order_acquire);
    if (stop.load()) break;
    if (!write_text(out, results[b].text) || !flushed()) {
      written = false;
      stop.store(true);
      break;
    }
    any_unreadable = any_unreadable || results[b].unreadable;
    std::string().swap(results[b].text);
  }
  pool.clear();  // joins
  if (failure) std::rethrow_exception(failure);
  for (const Tally &tally : tallies) totals.tally.merge(tally);
  return finish();
}

}  // namespace cli
