#include "cli/run/runner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <latch>

#include "cli/read/inspect.h"
#include "cli/read/look.h"
#include "cli/report/report.h"
#include "cli/run/own_descriptors.h"

namespace cli {
namespace {

// Files are handed out in batches: few enough hand-offs to cost nothing, small
// enough that the first lines appear at once and the workers stay balanced.
// With -n each file is a batch of its own, written as soon as it is done.
constexpr std::size_t batch_size = 64;

std::size_t batch_size_for(const Options &options) { return options.no_buffer ? 1 : batch_size; }

// A batch of names. Its strings are kept from batch to batch, so that a
// name read costs no allocation once the first batches are taken.
struct Batch {
  std::vector<std::string> names;
  std::size_t count = 0;
  bool empty() const { return count == 0; }
};

// Returns whether some file of the batch could not be read.
bool run_batch(const host::Engine &engine, const Options &options, const Batch &files, Workspace &work,
               std::string &text, Tally &tally, Progress &progress) {
  bool any_unreadable = false;
  for (std::size_t i = 0; i < files.count; ++i) {
    const std::string &file = files.names[i];
    const Looked looked = look(engine, options, file.c_str(), work);
    any_unreadable = record(engine, options, file, looked, work.sample.size, text, tally) || any_unreadable;
  }
  // Nothing is held open between batches (the next may be long coming).
  work.closes.close_all();
  progress.add(files.count);
  return any_unreadable;
}

// The next batch of names, empty at the end: it waits for one name, and
// takes those after it only while they are there, so that a list written
// slowly is classified as it comes.
void take_batch(NameFeed &names, std::size_t size, Batch &batch) {
  batch.count = 0;
  while (batch.count < size) {
    if (batch.count == batch.names.size()) batch.names.emplace_back();
    if (!names.next(batch.names[batch.count], batch.count == 0)) break;
    ++batch.count;
  }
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

bool classify_all(const host::Engine &engine, const Options &options, NameFeed &names, std::FILE *out,
                  RunTotals &totals, Progress &progress) {
  const std::size_t size = batch_size_for(options);
  const std::size_t workers = std::min<std::size_t>(options.jobs, names.known_batches(size));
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
    work.closes.hold();
    std::string text;
    Batch batch;
    while (written) {
      take_batch(names, size, batch);
      if (batch.empty()) break;
      text.clear();
      any_unreadable = run_batch(engine, options, batch, work, text, totals.tally, progress) || any_unreadable;
      written = write_text(out, text) && flushed();
    }
    return finish();
  }

  // The workers take batches in turn from the names as they are read, and
  // this thread writes the batches in that order. A window of slots bounds
  // how far the workers run ahead of the output: an endless list is
  // classified in bounded memory.
  struct Slot {
    std::string text;
    bool unreadable = false;
    bool done = false;
  };
  const std::size_t window = 4 * workers;
  std::vector<Slot> slots(window);
  std::mutex lock;
  std::condition_variable slot_free, batch_done;
  std::size_t taken = 0, shown = 0;  // batches handed out, and written
  bool exhausted = false;
  // Set when the output fails or a worker throws: from then on no batch is
  // handed out, so that nobody waits for one.
  bool stop = false;
  std::exception_ptr failure;
  // Each worker counts kinds on its own; the counts are merged at the end.
  std::vector<Tally> tallies(workers);
  std::mutex feed_lock;  // one worker reads names at a time, without holding lock
  auto work_through = [&](Tally &tally, bool own_table) {
    Workspace workspace;
    workspace.closes.hold(own_table ? 1 : workers);
    Batch files;
    for (;;) {
      std::unique_lock<std::mutex> reading(feed_lock);
      std::unique_lock<std::mutex> hold(lock);
      slot_free.wait(hold, [&] { return stop || exhausted || taken - shown < window; });
      if (stop || exhausted) return;
      // Only the reader hands out batches: taken stays put while it reads.
      const std::size_t number = taken;
      hold.unlock();
      take_batch(names, size, files);
      hold.lock();
      if (files.empty()) {
        exhausted = true;
        batch_done.notify_all();
        slot_free.notify_all();
        return;
      }
      ++taken;
      hold.unlock();
      reading.unlock();
      std::string text;
      const bool unreadable = run_batch(engine, options, files, workspace, text, tally, progress);
      hold.lock();
      Slot &slot = slots[number % window];
      slot.text = std::move(text);
      slot.unreadable = unreadable;
      slot.done = true;
      batch_done.notify_all();
    }
  };
  // Each worker opens its files in a descriptor table of its own, taken
  // before any of them opens anything.
  std::latch ready(static_cast<std::ptrdiff_t>(workers));
  auto work = [&](Tally &tally) {
    const bool own_table = own_descriptor_table();
    ready.arrive_and_wait();
    try {
      work_through(tally, own_table);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (!failure) failure = std::current_exception();
      stop = true;
      batch_done.notify_all();
      slot_free.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  const auto halt = [&] {
    const std::lock_guard<std::mutex> hold(lock);
    stop = true;
    slot_free.notify_all();
  };
  try {
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work, std::ref(tallies[w]));
  } catch (...) {
    // The workers already started stop and are joined.
    halt();
    ready.count_down(static_cast<std::ptrdiff_t>(workers - pool.size()));
    throw;
  }
  // This thread writes the batches in order as they complete.
  for (;;) {
    std::string text;
    {
      std::unique_lock<std::mutex> hold(lock);
      Slot &slot = slots[shown % window];
      batch_done.wait(hold, [&] { return stop || slot.done || (exhausted && shown == taken); });
      if (stop || !slot.done) break;
      text = std::move(slot.text);
      any_unreadable = any_unreadable || slot.unreadable;
      slot = Slot{};
      ++shown;
      slot_free.notify_all();
    }
    if (!write_text(out, text) || !flushed()) {
      written = false;
      break;
    }
  }
  halt();
  pool.clear();  // joins
  if (failure) std::rethrow_exception(failure);
  for (const Tally &tally : tallies) totals.tally.merge(tally);
  return finish();
}

}  // namespace cli
