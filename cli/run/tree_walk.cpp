#include "cli/run/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <latch>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "cli/read/file_status.h"
#include "cli/run/directory_cursor.h"
#include "cli/run/own_descriptors.h"
#include "cli/run/tree_nodes.h"
#include "cli/read/look.h"
#include "cli/report/report.h"

namespace cli {
namespace {

// Files handed out together: few enough hand-offs to cost nothing, few
// enough files that a large directory is spread over the workers. With -n
// each file is a task of its own.
constexpr std::size_t files_per_task = 64;

// The entries listed and not yet written that the walk holds before a
// directory waits to be listed: the workers run ahead of the output only so
// far. Past it, only files already listed are classified, and only the
// directory the writer waits for is listed, so that the walk's memory is at
// most this many entries plus, per worker, one directory's (each may have
// passed the check just before the others' listings were counted), plus the
// open directories of each worker (DirectoryCursor::kept_open).
constexpr std::size_t entries_held_at_most = 32768;

// FNS_ENTRIES_AHEAD: another bound, so that the tests make the walk wait on
// it with a small tree.
std::size_t entries_ahead() {
  const char *given = std::getenv("FNS_ENTRIES_AHEAD");
  if (given == nullptr) return entries_held_at_most;
  const unsigned long long value = std::strtoull(given, nullptr, 10);
  return value > 0 ? static_cast<std::size_t>(value) : entries_held_at_most;
}

// An entry given on the command line that is no directory: looked at by its
// whole name, as without -r ("-" included).
constexpr unsigned char given_file = 0xff;

struct Task {
  enum class What { list, files } what = What::list;
  Node *node = nullptr;    // list: the directory to open and list; files: where the files are
  std::uint32_t first = 0; // files: the entries [first, last)
  std::uint32_t last = 0;
};

// What a worker hands back at the end; what it keeps from task to task
// beside it lives on its own thread (see Walk::work), since its descriptors
// are in that thread's table.
struct Results {
  Tally tally;
  bool unreadable = false;
};

// What a worker keeps from task to task.
struct Worker {
  Worker(Results &mine, NodeOwner &owner, bool follow_links) : results(mine), cursor(owner, follow_links) {}
  Results &results;
  Workspace work;
  DirectoryCursor cursor;
  std::vector<char> listing = std::vector<char>(1 << 16);
  std::string path;
  std::string prefix;
  std::string line;
};

// The directories being walked by their dev and ino: a directory that is
// its own ancestor is found by looking only at the others of the same dev
// and ino still in memory (its ancestors always are), not by going up every
// ancestor of every directory.
class Identities {
 public:
  // The ancestor of node that is the same directory, if any; node is
  // remembered otherwise.
  const Node *loop_of(Node &node) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto [first, last] = seen_.equal_range(Key{node.dev, node.ino});
    for (auto at = first; at != last; ++at) {
      const Node *earlier = at->second;
      if (earlier->depth < node.depth && ancestor_at(&node, earlier->depth) == earlier) return earlier;
    }
    seen_.emplace(Key{node.dev, node.ino}, &node);
    node.listed = true;
    return nullptr;
  }
  void forget(const Node &node) {
    if (!node.listed) return;
    const std::lock_guard<std::mutex> hold(lock_);
    const auto [first, last] = seen_.equal_range(Key{node.dev, node.ino});
    for (auto at = first; at != last; ++at) {
      if (at->second == &node) {
        seen_.erase(at);
        return;
      }
    }
  }

 private:
  struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key &) const = default;
  };
  struct Hash {
    std::size_t operator()(const Key &key) const {
      return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.ino) * 0x9e3779b97f4a7c15ULL ^
                                        static_cast<std::uint64_t>(key.dev));
    }
  };
  std::mutex lock_;
  std::unordered_multimap<Key, Node *, Hash> seen_;
};

// The name shown for node's entries, with a '/' to put their names after:
// measured, then written from its end, without a list of the names.
void directory_prefix(const Node &node, std::string &out) {
  const auto slashed = [](const std::string &name) { return name.empty() || name.back() != '/'; };
  std::size_t length = 0;
  for (const Node *n = &node; n->parent != nullptr; n = n->parent)
    length += n->self->name.size() + (slashed(n->self->name) ? 1 : 0);
  out.resize(length);
  std::size_t end = length;
  for (const Node *n = &node; n->parent != nullptr; n = n->parent) {
    const std::string &name = n->self->name;
    if (slashed(name)) out[--end] = '/';
    end -= name.size();
    out.replace(end, name.size(), name);
  }
}

std::string path_of(const Node &node) {
  std::string out;
  directory_prefix(node, out);
  // A FILE given with a trailing slash keeps it; a name found in a
  // directory gets none.
  if (out.size() > 1 && out.back() == '/' && node.parent->parent != nullptr) out.pop_back();
  if (node.parent->parent == nullptr) out = node.self->name;
  return out;
}

class Walk final : public NodeOwner {
 public:
  Walk(const host::Engine &engine, const Options &options, std::FILE *out, Progress &progress)
      : engine_(engine), options_(options), out_(out), progress_(progress) {
    top_.refs.store(1, std::memory_order_relaxed);  // never freed: it is the walk's own
  }
  ~Walk() override = default;
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;
  Walk(Walk &&) = delete;
  Walk &operator=(Walk &&) = delete;

  bool run(const std::vector<std::string> &roots, RunTotals &totals);
  void release(Node &node) override;

 private:
  void start(const std::vector<std::string> &roots);
  void work(Results &results, std::latch &ready);
  void drain(Worker &me);
  std::optional<Task> take(bool gated);
  void add(const Task &task);
  std::optional<Task> execute(const Task &task, Worker &me);
  void list(Node &node, Worker &me, std::vector<Task> &tasks);
  void classify(const Task &task, Worker &me);
  void schedule(Node &node, std::vector<Task> &tasks) const;
  std::optional<Task> push(const std::vector<Task> &tasks, std::size_t listed);
  void not_walked(Node &node, const Finding &finding, Worker &me);
  void published();
  bool write(bool wait);
  void entered(Node &node);
  void passed(Node &node);
  void want(Node *node);
  void discard();

  const host::Engine &engine_;
  const Options &options_;
  std::FILE *out_;
  Progress &progress_;

  Node top_;
  Identities identities_;

  std::mutex lock_;
  std::condition_variable wake_;
  // Heaps, the task first in the output on top: the workers stay as close
  // behind the writer as they can, and the walk goes deep first. Listings
  // apart, as past the bound on entries held only files are taken.
  std::vector<Task> files_, lists_;
  std::size_t pending_ = 0;  // tasks pushed and not yet finished
  std::size_t held_ = 0;     // entries listed in directories the writer has not reached
  const std::size_t ahead_ = entries_ahead();  // the bound on held_
  Node *wanted_ = nullptr;   // the directory the writer waits for, listed whatever is held
  std::atomic<bool> stop_{false};
  std::mutex failure_lock_;
  std::exception_ptr failure_;

  // Bumped each time entries are done, for the writer to wait on: the
  // writer never waits on memory that it may free.
  std::atomic<unsigned> epoch_{0};
  std::vector<std::pair<Node *, std::size_t>> writing_;  // the writer's place, outermost first
  bool written_ = true;
};

// Frees node once nothing counts on it, then gives back its hold on its
// parent.
void Walk::release(Node &node) {
  for (Node *n = &node; n != nullptr && n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;) {
    Node *parent = n->parent;
    identities_.forget(*n);
    delete n;
    n = parent;
  }
}

void Walk::published() {
  epoch_.fetch_add(1, std::memory_order_release);
  epoch_.notify_one();
}

// The tasks for node's entries, in output order; each counts on its node
// (a listing, on the directory it lists).
void Walk::schedule(Node &node, std::vector<Task> &tasks) const {
  const std::size_t per_task = options_.no_buffer ? 1 : files_per_task;
  const auto count = static_cast<std::uint32_t>(node.entries.size());
  Task *files = nullptr;
  std::size_t in_files = 0;
  int file_tasks = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry &entry = node.entries[i];
    if (entry.child != nullptr) {
      tasks.push_back({Task::What::list, entry.child});
      files = nullptr;  // the next files start a task of their own, after this directory
      continue;
    }
    if (files == nullptr || in_files == per_task) {
      tasks.push_back({Task::What::files, &node, i, i + 1});
      files = &tasks.back();
      in_files = 0;
      ++file_tasks;
    }
    files->last = i + 1;
    ++in_files;
  }
  node.refs.fetch_add(file_tasks, std::memory_order_relaxed);
}

// Whether task a comes before task b in the output: each is a place among
// a directory's entries (a listing, its directory's entry in the parent),
// and the places are compared where their directories meet.
bool earlier(const Task &a, const Task &b) {
  const auto place = [](const Task &task) {
    return task.what == Task::What::list ? std::pair<const Node *, std::uint32_t>{task.node->parent, task.node->index}
                                         : std::pair<const Node *, std::uint32_t>{task.node, task.first};
  };
  auto [na, ia] = place(a);
  auto [nb, ib] = place(b);
  bool inside_a = false, inside_b = false;  // the place is within the entry now named
  while (na->depth > nb->depth) {
    ia = na->index;
    na = na->parent;
    inside_a = true;
  }
  while (nb->depth > na->depth) {
    ib = nb->index;
    nb = nb->parent;
    inside_b = true;
  }
  while (na != nb) {
    ia = na->index;
    na = na->parent;
    ib = nb->index;
    nb = nb->parent;
    inside_a = inside_b = true;
  }
  if (ia != ib) return ia < ib;
  return !inside_a && inside_b;  // a directory's listing before what is in it
}

// Orders the heap of tasks with the earliest in the output on top.
bool later(const Task &a, const Task &b) { return earlier(b, a); }

// Takes the task that comes first in the output; with gated, a listing only
// while the entries held are below the bound, or the one the writer waits
// for (which, when it is waiting, is the first listing). Past the bound the
// files already listed are still classified.
std::optional<Task> Walk::take(bool gated) {
  const bool lists = !lists_.empty() && (!gated || held_ < ahead_ || lists_.front().node == wanted_ ||
                                         stop_.load(std::memory_order_relaxed));
  std::vector<Task> *from = nullptr;
  if (!files_.empty() && (!lists || earlier(files_.front(), lists_.front()))) {
    from = &files_;
  } else if (lists) {
    from = &lists_;
  }
  if (from == nullptr) return std::nullopt;
  const Task task = from->front();
  std::pop_heap(from->begin(), from->end(), later);
  from->pop_back();
  return task;
}

// Adds task to the tasks to take.
void Walk::add(const Task &task) {
  std::vector<Task> &to = task.what == Task::What::list ? lists_ : files_;
  to.push_back(task);
  std::push_heap(to.begin(), to.end(), later);
}

// Pushes all but the first task, last first, so that the next to be taken
// is the earliest in the output; the first is for the caller to run now
// (unless it is a listing that must wait). listed: the entries the tasks'
// directory holds, now counted.
std::optional<Task> Walk::push(const std::vector<Task> &tasks, std::size_t listed) {
  std::optional<Task> first;
  std::size_t pushed = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    held_ += listed;
    if (tasks.empty()) return first;
    const bool wait = tasks.front().what == Task::What::list && held_ >= ahead_ &&
                      tasks.front().node != wanted_;
    const std::size_t last = wait ? 0 : 1;
    for (std::size_t i = tasks.size(); i-- > last;) {
      add(tasks[i]);
      ++pushed;
    }
    pending_ += pushed;
    if (!wait) first = tasks.front();
  }
  if (pushed == 1) {
    wake_.notify_one();
  } else if (pushed > 1) {
    wake_.notify_all();
  }
  return first;
}

void Walk::not_walked(Node &node, const Finding &finding, Worker &me) {
  const std::string path = path_of(node);
  me.results.unreadable = me.results.unreadable || unreadable(finding);
  const Looked looked{finding, {}, std::nullopt};
  record(engine_, options_, path, looked, 0, node.self->text, me.results.tally);
}

// Opens node from its parent and lists it into node.entries, then makes the
// tasks for them.
void Walk::list(Node &node, Worker &me, std::vector<Task> &tasks) {
  Node &parent = *node.parent;
  const bool root = parent.parent == nullptr;
  const int from = me.cursor.reach(parent);
  if (from == -1) {
    not_walked(node, failure("cannot open directory", errno), me);
    return;
  }
  // A FILE given is followed when it is a link to a directory, as grep -r
  // and find -H do; inside the tree, links are followed only with -L.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options_.follow_links || root ? 0 : O_NOFOLLOW);
  if (options_.one_file_system && !root) {
    // -x: a directory of another file system is told by its status, before
    // any open, which would mount an automounted one.
    struct stat st {};
    const int how = AT_NO_AUTOMOUNT | (options_.follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
    if (fstatat(from, node.self->name.c_str(), &st, how) == 0 && st.st_dev != parent.root_dev) return;
  }
  const int fd = openat(from, node.self->name.c_str(), flags);
  if (fd < 0) {
    not_walked(node, failure("cannot open directory", errno), me);
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    not_walked(node, failure("cannot open directory", errno), me);
    close(fd);
    return;
  }
  node.dev = st.st_dev;
  node.ino = st.st_ino;
  node.root_dev = root ? st.st_dev : parent.root_dev;
  // Another file system that took the name since the check above.
  if (options_.one_file_system && node.dev != node.root_dev) {
    close(fd);
    return;
  }
  // A directory that is also one of its own ancestors (through -L's links, or
  // a bind mount) would be walked for ever.
  if (const Node *up = identities_.loop_of(node)) {
    Finding loop = special("directory loop (back to " + path_of(*up) + ")", "inode/directory");
    loop.dead_link = true;
    not_walked(node, loop, me);
    close(fd);
    return;
  }
  // Kept open for the files of this directory, which this worker
  // classifies first, and for its subdirectories.
  me.cursor.hold(node, fd);

  std::vector<Entry> &entries = node.entries;
  for (;;) {
    const ssize_t got = getdents64(fd, me.listing.data(), me.listing.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // What was listed is walked; the directory's line says why the rest is not.
      not_walked(node, failure("cannot read directory", errno), me);
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto *d = reinterpret_cast<const struct dirent64 *>(me.listing.data() + at);
      at += d->d_reclen;
      const char *name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      Entry &entry = entries.emplace_back();
      entry.name = name;
      entry.type = d->d_type;
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });

  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    Entry &entry = entries[i];
    unsigned char type = entry.type;
    // Where the listing does not say, or says link and -L follows it, the
    // status tells; a status that cannot be had leaves the file to say why.
    if (type == DT_UNKNOWN || (type == DT_LNK && options_.follow_links)) {
      if (fstatat(fd, entry.name.c_str(), &st, options_.follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) && entry.type == DT_UNKNOWN ? DT_REG : DT_UNKNOWN;
      }
    }
    entry.listed_regular = type == DT_REG;
    if (type == DT_DIR) {
      add_child(node, entry, i);
    }
  }
  schedule(node, tasks);
}

// Looks at the files of task.node's entries [first, last).
void Walk::classify(const Task &task, Worker &me) {
  Node &node = *task.node;
  const bool given = node.parent == nullptr;
  std::string &path = me.path;
  const int dir = given ? AT_FDCWD : me.cursor.reach(node);
  const int error = errno;
  if (!given) directory_prefix(node, me.prefix);
  std::size_t files = 0;
  for (std::uint32_t i = task.first; i < task.last; ++i) {
    Entry &entry = node.entries[i];
    if (!given) path.assign(me.prefix).append(entry.name);
    Looked looked;
    if (dir == -1) {
      // The directory cannot be reached again as it was listed.
      looked.kind = failure("cannot open", error);
    } else if (given) {
      looked = look(engine_, options_, entry.name.c_str(), me.work);
    } else {
      looked = look_at(engine_, options_, Place{dir, entry.name.c_str()}, path.c_str(), entry.listed_regular, me.work);
    }
    // The line is made in the worker's own buffer and copied once, at its
    // size: appending its parts to the entry's text grew it twice a file.
    me.line.clear();
    me.results.unreadable = record(engine_, options_, given ? entry.name : path, looked, me.work.sample.size,
                                   me.line, me.results.tally) ||
                            me.results.unreadable;
    if (!me.line.empty()) entry.text.assign(me.line);
    ++files;
    entry.done.value.store(true, std::memory_order_release);
  }
  // Nothing is held open once the task is done.
  me.work.closes.close_all();
  progress_.add(files);
}

std::optional<Task> Walk::execute(const Task &task, Worker &me) {
  if (task.what == Task::What::list) {
    std::vector<Task> tasks;
    Node &node = *task.node;
    if (!stop_.load(std::memory_order_relaxed)) list(node, me, tasks);
    // The tasks are out before the entries are shown to the writer, so
    // that a listing it waits for is always found.
    std::optional<Task> next = push(tasks, node.entries.size());
    node.self->done.value.store(true, std::memory_order_release);
    published();
    release(node);
    return next;
  }
  if (!stop_.load(std::memory_order_relaxed)) classify(task, me);
  published();
  release(*task.node);
  return std::nullopt;
}

// Runs tasks until none is left.
void Walk::drain(Worker &me) {
  std::optional<Task> task;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (task) {
        // The task taken is finished (with those it led to).
        if (--pending_ == 0) wake_.notify_all();
      }
      for (;;) {
        task = take(true);
        if (task || pending_ == 0) break;
        wake_.wait(hold);
      }
      if (!task) return;
    }
    try {
      // A listing's first task is run at once, by the same worker: the
      // directory is at hand, and the chain of first tasks is a loop, not a
      // recursion, however deep the tree.
      for (std::optional<Task> next = task; next;) next = execute(*next, me);
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(failure_lock_);
        if (!failure_) failure_ = std::current_exception();
      }
      stop_.store(true);
      published();
      const std::lock_guard<std::mutex> hold(lock_);
      wake_.notify_all();
    }
  }
}

// A worker: its descriptors in a table of its own, taken before any worker
// opens anything (so that no table holds a copy of another's descriptors).
void Walk::work(Results &results, std::latch &ready) {
  const bool own_table = own_descriptor_table();
  ready.arrive_and_wait();
  try {
    Worker me(results, *this, options_.follow_links);
    me.work.closes.hold(own_table ? 1 : std::max(1u, options_.jobs));
    drain(me);
  } catch (...) {
    {
      const std::lock_guard<std::mutex> hold(failure_lock_);
      if (!failure_) failure_ = std::current_exception();
    }
    stop_.store(true);
    published();
  }
}

constexpr int spins_before_sleep = 64;

// The writer waits for node to be listed: it is listed whatever the entries
// held (nullptr: no longer waiting).
void Walk::want(Node *node) {
  const std::lock_guard<std::mutex> hold(lock_);
  wanted_ = node;
  if (node != nullptr) wake_.notify_all();
}

// The writer reaches node's entries: they are counted with the writer's
// path from then on (at most the depth times the largest directory), not
// with what the workers ran ahead to.
void Walk::entered(Node &node) {
  writing_.emplace_back(&node, 0);
  const std::lock_guard<std::mutex> hold(lock_);
  const bool was_full = held_ >= ahead_;
  held_ -= node.entries.size();
  if (was_full && held_ < ahead_) wake_.notify_all();
}

// The writer is done with node's entries.
void Walk::passed(Node &node) {
  std::vector<Entry>().swap(node.entries);
  if (&node != &top_) release(node);
}

// Writes the lines that are done, in order. With wait, it waits for each
// until all are written (or the walk stops); without, it returns at the
// first that is not done. False once the output fails.
bool Walk::write(bool wait) {
  while (!writing_.empty() && written_) {
    auto &[node, index] = writing_.back();
    if (index == node->entries.size()) {
      Node &done = *node;
      writing_.pop_back();
      passed(done);
      continue;
    }
    Entry &entry = node->entries[index];
    // A chain of directories is done one after another, some microseconds
    // apart: a few yields catch the next one without sleeping and being
    // woken for each (which made a deep chain cost a thread switch a level).
    bool wanting = false;
    for (int tries = 0;; ++tries) {
      const unsigned seen = epoch_.load(std::memory_order_acquire);
      if (entry.done.value.load(std::memory_order_acquire)) break;
      if (!wait || stop_.load()) {
        if (wanting) want(nullptr);
        return written_;
      }
      // A directory not listed yet: said at once, as past the bound on
      // what is held nothing else is listed.
      if (!wanting && entry.child != nullptr) {
        want(entry.child);
        wanting = true;
      }
      if (tries < spins_before_sleep) {
        std::this_thread::yield();
        continue;
      }
      epoch_.wait(seen, std::memory_order_acquire);
      tries = 0;
    }
    if (wanting) want(nullptr);
    ++index;
    if (!entry.text.empty()) {
      written_ = std::fwrite(entry.text.data(), 1, entry.text.size(), out_) == entry.text.size() &&
                 (!options_.no_buffer || std::fflush(out_) == 0);
      std::string().swap(entry.text);
    }
    if (Node *child = entry.child) {
      if (!child->entries.empty()) {
        entered(*child);
      } else {
        release(*child);
      }
    }
  }
  return written_;
}

// After the workers are joined, when the output failed or the walk stopped:
// what is left unwritten is freed.
void Walk::discard() {
  while (!writing_.empty()) {
    auto &[node, index] = writing_.back();
    if (index == node->entries.size()) {
      Node &done = *node;
      writing_.pop_back();
      passed(done);
      continue;
    }
    Node *child = node->entries[index++].child;
    if (child == nullptr) continue;
    if (!child->entries.empty()) {
      entered(*child);
    } else {
      release(*child);
    }
  }
}

void Walk::start(const std::vector<std::string> &roots) {
  top_.entries.reserve(roots.size());
  for (const std::string &root : roots) {
    Entry &entry = top_.entries.emplace_back();
    entry.name = root;
    struct stat st {};
    const bool directory = !is_standard_input(root) && stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entry.type = directory ? static_cast<unsigned char>(DT_DIR) : given_file;
  }
  for (std::uint32_t i = 0; i < top_.entries.size(); ++i) {
    Entry &entry = top_.entries[i];
    if (entry.type != DT_DIR) continue;
    add_child(top_, entry, i);
  }
  std::vector<Task> tasks;
  schedule(top_, tasks);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const Task &task : tasks) add(task);
    pending_ = tasks.size();
  }
  writing_.emplace_back(&top_, 0);
}

bool Walk::run(const std::vector<std::string> &roots, RunTotals &totals) {
  const std::size_t workers = std::max(1u, options_.jobs);
  std::deque<Results> results(workers);
  start(roots);

  if (workers == 1) {
    // One worker: this thread, which writes after each task. The heap
    // hands the tasks out in the output's order, so lines come out at once
    // and nothing waits on the bound of entries held.
    Worker me(results.front(), *this, options_.follow_links);
    me.work.closes.hold();
    for (;;) {
      std::optional<Task> task;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        task = take(false);
        if (!task) break;
        --pending_;
      }
      for (std::optional<Task> next = task; next;) next = execute(*next, me);
      if (!write(false)) break;
    }
    write(false);
  } else {
    std::latch ready(static_cast<std::ptrdiff_t>(workers));
    std::vector<std::jthread> pool;
    try {
      pool.reserve(workers);
      for (Results &mine : results) pool.emplace_back([this, &mine, &ready] { work(mine, ready); });
    } catch (...) {
      // The workers started wait for the others, which will never come: they
      // are let go, and find the walk stopped.
      stop_.store(true);
      ready.count_down(static_cast<std::ptrdiff_t>(workers - pool.size()));
      throw;
    }
    // This thread writes the lines in order as they are done. Should it
    // fail, the workers only drain what is left, and are joined.
    try {
      if (!write(true)) stop_.store(true);
    } catch (...) {
      stop_.store(true);
      throw;
    }
    {
      const std::lock_guard<std::mutex> hold(lock_);
      wake_.notify_all();
    }
    pool.clear();  // joins
  }
  discard();
  if (failure_) std::rethrow_exception(failure_);
  for (const Results &mine : results) {
    totals.tally.merge(mine.tally);
    totals.unreadable = totals.unreadable || mine.unreadable;
  }
  return written_ && std::fflush(out_) == 0;
}

}  // namespace

bool classify_trees(const host::Engine &engine, const Options &options, const std::vector<std::string> &roots,
                    std::FILE *out, RunTotals &totals, Progress &progress) {
  Walk walk(engine, options, out, progress);
  return walk.run(roots, totals);
}

}  // namespace cli
