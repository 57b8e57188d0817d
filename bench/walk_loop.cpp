// The yardstick for fns-classify -r: a walk of the trees given that does
// for every regular file what the classifier does at the least (the status
// without following links, an open that follows none, a check of the
// opened descriptor, a read of the first bytes, the close), on N threads
// each with a descriptor table of its own (or, with --shared-table, sharing
// the process's). Directories are listed with getdents64, each opened by its
// path by the thread that lists it; no line is written and nothing is put in
// order.
//   fns-walk-loop [--threads N] [--shared-table] DIR...
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Totals {
  unsigned long long bytes = 0;
  std::size_t files = 0;
  std::size_t directories = 0;
};

// The directories still to list, by path; a thread opens each by its path,
// which is what a walk without descriptors shared between threads costs.
class Queue {
 public:
  void push(std::string dir) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      dirs_.push_back(std::move(dir));
      ++pending_;
    }
    wake_.notify_one();
  }
  bool pop(std::string &dir) {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [this] { return !dirs_.empty() || pending_ == 0; });
    if (dirs_.empty()) return false;
    dir = std::move(dirs_.back());
    dirs_.pop_back();
    return true;
  }
  void finished() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (--pending_ == 0) wake_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<std::string> dirs_;
  std::size_t pending_ = 0;
};

void read_file(int dir, const char *name, std::vector<char> &buffer, Totals &totals) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = openat(dir, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) totals.bytes += static_cast<unsigned long long>(n);
    ++totals.files;
  }
  close(fd);
}

void walk_one(const std::string &path, Queue &queue, std::vector<char> &listing, std::vector<char> &buffer,
              Totals &totals) {
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ++totals.directories;
  for (;;) {
    const ssize_t got = getdents64(dir, listing.data(), listing.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto *d = reinterpret_cast<const struct dirent64 *>(listing.data() + at);
      at += d->d_reclen;
      const char *name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (d->d_type == DT_DIR) {
        queue.push(path + "/" + name);
      } else if (d->d_type == DT_REG || d->d_type == DT_UNKNOWN) {
        read_file(dir, name, buffer, totals);
      }
    }
  }
  close(dir);
}

}  // namespace

int main(int argc, char **argv) {
  unsigned threads = 1;
  bool shared_table = false;
  int arg = 1;
  for (; arg < argc; ++arg) {
    if (std::strcmp(argv[arg], "--threads") == 0 && arg + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++arg], nullptr, 10));
    } else if (std::strcmp(argv[arg], "--shared-table") == 0) {
      shared_table = true;
    } else {
      break;
    }
  }
  if (arg == argc || threads == 0) {
    std::fprintf(stderr, "usage: fns-walk-loop [--threads N] [--shared-table] DIR...\n");
    return 2;
  }
  Queue queue;
  for (int i = argc; i-- > arg;) queue.push(argv[i]);
  std::vector<Totals> each(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      if (!shared_table && unshare(CLONE_FILES) != 0) std::perror("fns-walk-loop: unshare");
      std::vector<char> listing(1 << 16), buffer(4096);
      for (std::string dir; queue.pop(dir);) {
        walk_one(dir, queue, listing, buffer, each[t]);
        queue.finished();
      }
    });
  }
  for (std::thread &thread : pool) thread.join();
  Totals totals;
  for (const Totals &mine : each) {
    totals.bytes += mine.bytes;
    totals.files += mine.files;
    totals.directories += mine.directories;
  }
  // The totals keep the reads from being optimised away and show the walk did its work.
  std::printf("%zu directories, %zu files read, %llu bytes\n", totals.directories, totals.files, totals.bytes);
  return 0;
}
