#include "cli/run/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "cli/read/file_status.h"
#include "cli/read/look.h"
#include "cli/report/report.h"

namespace cli {
namespace {

// Files handed out together: few enough hand-offs to cost nothing, few
// enough files that a large directory is spread over the workers. With -n
// each file is a task of its own.
constexpr std::size_t files_per_task = 64;

// An entry given on the command line that is no directory: looked at by its
// whole name, as without -r ("-" included).
constexpr unsigned char given_file = 0xff;

// A flag that a vector of entries can hold: entries are moved (sorted) only
// before any other thread sees them.
struct Flag {
  std::atomic<bool> value{false};
  Flag() = default;
  Flag(Flag &&other) noexcept : value(other.value.load(std::memory_order_relaxed)) {}
  Flag &operator=(Flag &&other) noexcept {
    value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
};

struct Node;

// One name of a directory (or one FILE given), in output order. A task of
// files never spans a directory's entry: once a task's last file is done,
// the writer may pass the whole directory and free its entries.
struct Entry {
  std::string name;
  unsigned char type = DT_UNKNOWN;  // from the listing; DT_DIR for a directory to walk
  bool listed_regular = false;      // the listing said regular: opened without a status call
  Node *child = nullptr;            // a directory to walk
  std::string text;                 // a file's line, or why a directory was not walked
  Flag done;                        // text is final; a directory's entries are listed
};

// A directory being walked. Nodes live until the walk ends, so that a worker
// may still touch one after the writer has passed it; its entries are freed
// as soon as they are written.
struct Node {
  Node *parent = nullptr;  // nullptr for the top, which holds the FILEs given
  Entry *self = nullptr;   // its entry in the parent
  int fd = -1;             // open while entries are still to be opened from it
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t root_dev = 0;        // -x: the file system of the FILE it was reached from
  std::uint32_t depth = 0;   // 0 for the top
  Node *jump = nullptr;      // an ancestor further up, for finding one at a depth quickly
  Node *same = nullptr;      // an earlier directory of the same dev and ino
  std::atomic<int> users{0}; // tasks still to open something from fd
  std::vector<Entry> entries;

  Node() = default;
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;
  ~Node() {
    if (fd >= 0) close(fd);
  }
};

struct Task {
  enum class What { list, files } what = What::list;
  Node *node = nullptr;    // list: the directory to open and list; files: where the files are
  std::uint32_t first = 0; // files: the entries [first, last)
  std::uint32_t last = 0;
};

// What a worker keeps from task to task.
struct Worker {
  Workspace work;
  Tally tally;
  bool unreadable = false;
  std::deque<Node> nodes;  // the directories it found, kept until the walk ends
  std::vector<char> listing = std::vector<char>(1 << 16);
  std::string path;
};

// Makes node a child of parent. The jump pointers make a skew-binary list
// of the ancestors: the ancestor at any depth is found in a number of steps
// in the logarithm of the depth, with one pointer per directory.
void adopt(Node &node, Node &parent) {
  node.parent = &parent;
  node.depth = parent.depth + 1;
  const Node *up = parent.jump;
  if (up != nullptr && up->jump != nullptr && parent.depth - up->depth == up->depth - up->jump->depth)
    node.jump = up->jump;
  else
    node.jump = &parent;
}

const Node *ancestor_at(const Node *node, std::uint32_t depth) {
  while (node->depth > depth) node = node->jump != nullptr && node->jump->depth >= depth ? node->jump : node->parent;
  return node;
}

// The directories walked by their dev and ino, each with the earlier ones
// of the same: a directory that is its own ancestor is found by looking only
// at those, not by going up every ancestor of every directory.
class Identities {
 public:
  // The ancestor of node that is the same directory, if any; node is
  // remembered otherwise.
  const Node *loop_of(Node &node) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto [at, fresh] = seen_.try_emplace(Key{node.dev, node.ino}, &node);
    if (fresh) return nullptr;
    for (const Node *earlier = at->second; earlier != nullptr; earlier = earlier->same)
      if (earlier->depth < node.depth && ancestor_at(&node, earlier->depth) == earlier) return earlier;
    node.same = at->second;
    at->second = &node;
    return nullptr;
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
  std::unordered_map<Key, Node *, Hash> seen_;
};

// The name shown for node's entries, with a '/' to put their names after.
void directory_prefix(const Node &node, std::string &out) {
  out.clear();
  std::vector<const std::string *> names;
  for (const Node *n = &node; n->parent != nullptr; n = n->parent) names.push_back(&n->self->name);
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    out += **name;
    if (out.empty() || out.back() != '/') out += '/';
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

class Walk {
 public:
  Walk(const host::Engine &engine, const Options &options, std::FILE *out, Progress &progress)
      : engine_(engine), options_(options), out_(out), progress_(progress) {}

  bool run(const std::vector<std::string> &roots, RunTotals &totals);

 private:
  void start(const std::vector<std::string> &roots, Worker &me);
  void work(Worker &me);
  std::optional<Task> execute(const Task &task, Worker &me);
  bool list(Node &node, Worker &me, std::vector<Task> &tasks);
  void classify(const Task &task, Worker &me);
  void schedule(Node &node, std::vector<Task> &tasks);
  std::optional<Task> push(std::vector<Task> &tasks);
  void not_walked(Node &node, const Finding &finding, Worker &me);
  void release(Node &node);
  void published();
  bool write(bool wait);

  const host::Engine &engine_;
  const Options &options_;
  std::FILE *out_;
  Progress &progress_;

  Node top_;
  Identities identities_;

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Task> stack_;  // last in, first out: the walk goes deep first, near the output's order
  std::size_t pending_ = 0;  // tasks pushed and not yet finished
  std::atomic<bool> stop_{false};
  std::mutex failure_lock_;
  std::exception_ptr failure_;

  // Bumped each time entries are done, for the writer to wait on: the
  // writer never waits on memory that it may free.
  std::atomic<unsigned> epoch_{0};
  std::vector<std::pair<Node *, std::size_t>> writing_;  // the writer's place, outermost first
  bool written_ = true;
};

void Walk::release(Node &node) {
  if (node.users.fetch_sub(1, std::memory_order_acq_rel) == 1 && node.fd >= 0) {
    close(node.fd);
    node.fd = -1;
  }
}

void Walk::published() {
  epoch_.fetch_add(1, std::memory_order_release);
  epoch_.notify_one();
}

// The tasks for node's entries, in output order; each takes a use of
// node's descriptor.
void Walk::schedule(Node &node, std::vector<Task> &tasks) {
  const std::size_t per_task = options_.no_buffer ? 1 : files_per_task;
  const auto count = static_cast<std::uint32_t>(node.entries.size());
  Task *files = nullptr;
  std::size_t in_files = 0;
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
    }
    files->last = i + 1;
    ++in_files;
  }
  node.users.fetch_add(static_cast<int>(tasks.size()), std::memory_order_relaxed);
}

// Pushes all but the first task, last first, so that the next to be taken
// is the earliest in the output; the first is for the caller to run now.
std::optional<Task> Walk::push(std::vector<Task> &tasks) {
  if (tasks.empty()) return std::nullopt;
  const Task first = tasks.front();
  if (tasks.size() > 1) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stack_.reserve(stack_.size() + tasks.size() - 1);
      for (std::size_t i = tasks.size(); i-- > 1;) stack_.push_back(tasks[i]);
      pending_ += tasks.size() - 1;
    }
    if (tasks.size() == 2) {
      wake_.notify_one();
    } else {
      wake_.notify_all();
    }
  }
  return first;
}

void Walk::not_walked(Node &node, const Finding &finding, Worker &me) {
  const std::string path = path_of(node);
  me.unreadable = me.unreadable || unreadable(finding);
  const Looked looked{finding, {}, std::nullopt};
  record(engine_, options_, path, looked, 0, node.self->text, me.tally);
}

// Opens node from its parent and lists it into node.entries, then makes the
// tasks for them. Returns whether node was opened: it then holds a use of
// its own descriptor, for the caller to give back.
bool Walk::list(Node &node, Worker &me, std::vector<Task> &tasks) {
  Node &parent = *node.parent;
  const bool root = parent.parent == nullptr;
  // A FILE given is followed when it is a link to a directory, as grep -r
  // and find -H do; inside the tree, links are followed only with -L.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options_.follow_links || root ? 0 : O_NOFOLLOW);
  if (options_.one_file_system && !root) {
    // -x: a directory of another file system is told by its status, before
    // any open, which would mount an automounted one.
    struct stat st;
    const int how = AT_NO_AUTOMOUNT | (options_.follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
    if (fstatat(parent.fd, node.self->name.c_str(), &st, how) == 0 && st.st_dev != parent.root_dev) {
      release(parent);
      return false;
    }
  }
  const int fd = openat(parent.fd, node.self->name.c_str(), flags);
  const int error = errno;
  release(parent);
  if (fd < 0) {
    not_walked(node, failure("cannot open directory", error), me);
    return false;
  }
  node.fd = fd;
  node.users.store(1, std::memory_order_relaxed);  // this listing's own use
  struct stat st;
  if (fstat(fd, &st) != 0) {
    not_walked(node, failure("cannot open directory", errno), me);
    return true;
  }
  node.dev = st.st_dev;
  node.ino = st.st_ino;
  node.root_dev = root ? st.st_dev : parent.root_dev;
  // Another file system that took the name since the check above.
  if (options_.one_file_system && node.dev != node.root_dev) return true;
  // A directory that is also one of its own ancestors (through -L's links, or
  // a bind mount) would be walked for ever.
  if (const Node *up = identities_.loop_of(node)) {
    Finding loop = special("directory loop (back to " + path_of(*up) + ")", "inode/directory");
    loop.dead_link = true;
    not_walked(node, loop, me);
    return true;
  }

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

  for (Entry &entry : entries) {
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
      Node &child = me.nodes.emplace_back();
      adopt(child, node);
      child.self = &entry;
      entry.child = &child;
    }
  }
  schedule(node, tasks);
  return true;
}

// Looks at the files of task.node's entries [first, last).
void Walk::classify(const Task &task, Worker &me) {
  Node &node = *task.node;
  const bool given = node.parent == nullptr;
  std::string &path = me.path;
  std::string prefix;
  if (!given) directory_prefix(node, prefix);
  std::size_t files = 0;
  for (std::uint32_t i = task.first; i < task.last; ++i) {
    Entry &entry = node.entries[i];
    if (!given) path.assign(prefix).append(entry.name);
    const Looked looked = given ? look(engine_, options_, entry.name.c_str(), me.work)
                                : look_at(engine_, options_, Place{node.fd, entry.name.c_str()}, path.c_str(),
                                          entry.listed_regular, me.work);
    me.unreadable = record(engine_, options_, given ? entry.name : path, looked, me.work.sample.size, entry.text,
                           me.tally) ||
                    me.unreadable;
    ++files;
    entry.done.value.store(true, std::memory_order_release);
  }
  progress_.add(files);
}

std::optional<Task> Walk::execute(const Task &task, Worker &me) {
  std::vector<Task> tasks;
  if (task.what == Task::What::list) {
    Node &node = *task.node;
    bool opened = false;
    if (stop_.load(std::memory_order_relaxed)) {
      release(*node.parent);
    } else {
      opened = list(node, me, tasks);
    }
    // The entries are final before anything else is done with them.
    node.self->done.value.store(true, std::memory_order_release);
    published();
    std::optional<Task> next = push(tasks);
    if (opened) release(node);
    return next;
  }
  if (!stop_.load(std::memory_order_relaxed)) classify(task, me);
  published();
  release(*task.node);
  return std::nullopt;
}

void Walk::work(Worker &me) {
  std::optional<Task> task;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (task) {
        // The task taken from the stack is finished (with those it led to).
        if (--pending_ == 0) wake_.notify_all();
      }
      wake_.wait(hold, [this] { return !stack_.empty() || pending_ == 0; });
      if (stack_.empty()) return;
      task = stack_.back();
      stack_.pop_back();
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
    }
  }
}

constexpr int spins_before_sleep = 64;

// Writes the lines that are done, in order. With wait, it waits for each
// until all are written (or the walk stops); without, it returns at the
// first that is not done. False once the output fails.
bool Walk::write(bool wait) {
  while (!writing_.empty() && written_) {
    auto &[node, index] = writing_.back();
    if (index == node->entries.size()) {
      std::vector<Entry>().swap(node->entries);
      writing_.pop_back();
      continue;
    }
    Entry &entry = node->entries[index];
    // A chain of directories is done one after another, some microseconds
    // apart: a few yields catch the next one without sleeping and being
    // woken for each (which made a deep chain cost a thread switch a level).
    for (int tries = 0;; ++tries) {
      const unsigned seen = epoch_.load(std::memory_order_acquire);
      if (entry.done.value.load(std::memory_order_acquire)) break;
      if (!wait || stop_.load()) return written_;
      if (tries < spins_before_sleep) {
        std::this_thread::yield();
        continue;
      }
      epoch_.wait(seen, std::memory_order_acquire);
      tries = 0;
    }
    ++index;
    if (!entry.text.empty()) {
      written_ = std::fwrite(entry.text.data(), 1, entry.text.size(), out_) == entry.text.size() &&
                 (!options_.no_buffer || std::fflush(out_) == 0);
      std::string().swap(entry.text);
    }
    if (entry.child != nullptr && !entry.child->entries.empty()) writing_.emplace_back(entry.child, 0);
  }
  return written_;
}

void Walk::start(const std::vector<std::string> &roots, Worker &me) {
  top_.fd = AT_FDCWD;
  top_.entries.reserve(roots.size());
  for (const std::string &root : roots) {
    Entry &entry = top_.entries.emplace_back();
    entry.name = root;
    struct stat st;
    const bool directory = !is_standard_input(root) && stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entry.type = directory ? static_cast<unsigned char>(DT_DIR) : given_file;
  }
  for (Entry &entry : top_.entries) {
    if (entry.type != DT_DIR) continue;
    Node &child = me.nodes.emplace_back();
    adopt(child, top_);
    child.self = &entry;
    entry.child = &child;
  }
  std::vector<Task> tasks;
  schedule(top_, tasks);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t i = tasks.size(); i-- > 0;) stack_.push_back(tasks[i]);
    pending_ = tasks.size();
  }
  writing_.emplace_back(&top_, 0);
}

// A directory lists at most so many entries at once, however large, and
// each directory waiting for its entries to be opened holds one descriptor:
// the soft limit is raised as far as the hard one lets it.
void raise_descriptor_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

bool Walk::run(const std::vector<std::string> &roots, RunTotals &totals) {
  raise_descriptor_limit();
  const std::size_t workers = std::max(1u, options_.jobs);
  std::deque<Worker> state(workers);
  start(roots, state.front());

  if (workers == 1) {
    // One worker: this thread, which writes after each task. The stack
    // hands the tasks out in the output's order, so lines come out at once.
    Worker &me = state.front();
    for (;;) {
      Task task;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        if (stack_.empty()) break;
        task = stack_.back();
        stack_.pop_back();
        --pending_;
      }
      for (std::optional<Task> next = task; next;) next = execute(*next, me);
      if (!write(false)) break;
    }
    write(false);
  } else {
    std::vector<std::jthread> pool;
    try {
      pool.reserve(workers);
      for (Worker &me : state) pool.emplace_back([this, &me] { work(me); });
    } catch (...) {
      stop_.store(true);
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
    pool.clear();  // joins
  }
  if (failure_) std::rethrow_exception(failure_);
  for (const Worker &me : state) {
    totals.tally.merge(me.tally);
    totals.unreadable = totals.unreadable || me.unreadable;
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
