// The yardstick for fns-classify's speed: for each name in a list, open the
// file, read its first bytes and close it, with nothing else done.
//   fns-read-loop LIST [BYTES]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fns-read-loop LIST [BYTES]\n");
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
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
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
