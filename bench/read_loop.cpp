// The yardsticks for fns-classify's speed: for each name in a list, open the
// file, read its first bytes and close it, with nothing else done (the plain
// loop); or, with --safe, with the same care fns-classify takes (the safe
// loop): the status first, so that only a regular file is opened, then an
// open that follows no link, takes no terminal and waits for no FIFO, and a
// check of the opened descriptor (a regular file's reads do not wait
// whatever O_NONBLOCK says, so it is left set, as fns-classify leaves it).
//   fns-read-loop [--safe] LIST [BYTES]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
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

}  // namespace

int main(int argc, char **argv) {
  const bool safe = argc > 1 && std::strcmp(argv[1], "--safe") == 0;
  if (safe) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: fns-read-loop [--safe] LIST [BYTES]\n");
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
  std::vector<char> buffer(size);
  unsigned long long total = 0;
  std::size_t failed = 0;
  for (const auto &file : files) {
    const int fd = safe ? open_safe(file.c_str()) : open_plain(file.c_str());
    if (fd < 0) {
      ++failed;
      continue;
    }
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) total += static_cast<unsigned long long>(n);
    close(fd);
  }
  // The totals keep the reads from being optimised away and show the run did its work.
  std::printf("%zu files, %zu not opened, %llu bytes read\n", files.size(), failed, total);
  return 0;
}
