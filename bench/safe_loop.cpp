// The second yardstick for fns-classify's speed: what any classifier that
// must not open devices or FIFOs has to do at the least. For each name in a
// list, look at the file's status without following a link, and only for a
// regular file open it, read its first bytes and close it.
//   fns-safe-loop LIST [BYTES]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fns-safe-loop LIST [BYTES]\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "fns-safe-loop: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> files;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files.push_back(line);
  const std::size_t size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4096;
  std::vector<char> buffer(size);
  unsigned long long total = 0;
  std::size_t failed = 0, special = 0;
  for (const auto &file : files) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) {
      ++failed;
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      ++special;
      continue;
    }
    // The flags fns-classify opens with: no terminal, no waiting on a file
    // swapped for a FIFO, no following a link swapped in.
    const int fd = open(file.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      ++failed;
      continue;
    }
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) total += static_cast<unsigned long long>(n);
    close(fd);
  }
  // The totals keep the work from being optimised away and show the run did it.
  std::printf("%zu files, %zu not regular, %zu not opened, %llu bytes read\n", files.size(), special, failed, total);
  return 0;
}
