// The yardsticks for fns-classify's speed: for each name in a list, open the
// file, read its first bytes and close it, with nothing else done (the plain
// loop); or, with --safe, with the same care fns-classify takes (the safe
// loop): the status first, so that only a regular file is opened, then an
// open that follows no link, takes no terminal and waits for no FIFO, and a
// check of the opened descriptor (a regular file's reads do not wait
// whatever O_NONBLOCK says, so it is left set, as fns-classify leaves it).
// With --threads N, N threads take the names 64 at a time, each with a
// descriptor table of its own (as fns-classify's workers), or sharing the
// process's with --shared-table: the machine's limit for a list.
//   fns-read-loop [--safe] [--threads N [--shared-table]] LIST [BYTES]
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int open_plain(const char *file) { return open(file, O_RDONLY | O_CLOEXEC); }

int open_safe(const char *file) {
  struct stat st;
  if (fstatat(AT_FDCWD, file, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = open(file, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Totals {
  unsigned long long bytes = 0;
  std::size_t failed = 0;
};

// Reads the files [first, last) of files.
void read_files(const std::vector<std::string> &files, std::size_t first, std::size_t last, bool safe,
                std::vector<char> &buffer, Totals &totals) {
  for (std::size_t i = first; i < last; ++i) {
    const int fd = safe ? open_safe(files[i].c_str()) : open_plain(files[i].c_str());
    if (fd < 0) {
      ++totals.failed;
      continue;
    }
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) totals.bytes += static_cast<unsigned long long>(n);
    close(fd);
  }
}

}  // namespace

int main(int argc, char **argv) {
  bool safe = false, shared_table = false;
  unsigned threads = 0;
  for (;;) {
    if (argc > 1 && std::strcmp(argv[1], "--safe") == 0) {
      safe = true;
    } else if (argc > 1 && std::strcmp(argv[1], "--shared-table") == 0) {
      shared_table = true;
    } else if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
      threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
      --argc;
      ++argv;
    } else {
      break;
    }
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: fns-read-loop [--safe] [--threads N [--shared-table]] LIST [BYTES]\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "fns-read-loop: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> files;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files.push_back(line);
  const std::size_t size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4096;
  Totals totals;
  if (threads == 0) {
    std::vector<char> buffer(size);
    read_files(files, 0, files.size(), safe, buffer, totals);
  } else {
    constexpr std::size_t batch = 64;
    std::atomic<std::size_t> next{0};
    std::vector<Totals> each(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        if (!shared_table && unshare(CLONE_FILES) != 0) std::perror("fns-read-loop: unshare");
        std::vector<char> buffer(size);
        for (std::size_t first; (first = next.fetch_add(batch)) < files.size();)
          read_files(files, first, std::min(files.size(), first + batch), safe, buffer, each[t]);
      });
    }
    for (std::thread &thread : pool) thread.join();
    for (const Totals &mine : each) {
      totals.bytes += mine.bytes;
      totals.failed += mine.failed;
    }
  }
  // The totals keep the reads from being optimised away and show the run did its work.
  std::printf("%zu files, %zu not opened, %llu bytes read\n", files.size(), totals.failed, totals.bytes);
  return 0;
}
