// The text classifier alone, on the windows fns-classify would judge: each
// listed file's first 4 KiB, and up to 64 KiB of those whose first 4 KiB
// still look like text, read once into memory; then classify_text over all
// of them, again and again, the fastest pass reported (and looks_like_text
// over the first blocks, as the reader calls it).
//   build/bench_text LIST [PASSES]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/text/text.h"

namespace {

constexpr std::size_t first_block = 4096, window = 65536;

std::vector<unsigned char> window_of(const std::string &path) {
  std::vector<unsigned char> bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return bytes;
  bytes.resize(window);
  std::size_t got = 0;
  auto fill = [&](std::size_t limit) {
    while (got < limit) {
      const ssize_t n = read(fd, bytes.data() + got, limit - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  };
  fill(first_block);
  if (got == first_block && host::looks_like_text({bytes.data(), got})) fill(window);
  close(fd);
  bytes.resize(got);
  return bytes;
}

template <class Pass>
double fastest_ns(int passes, Pass pass) {
  double best = 0;
  for (int k = 0; k < passes; ++k) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (k == 0 || ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIST [PASSES]\n", argv[0]);
    return 2;
  }
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::vector<std::vector<unsigned char>> windows;
  std::ifstream list(argv[1]);
  std::size_t bytes = 0, text = 0;
  for (std::string path; std::getline(list, path);) {
    windows.push_back(window_of(path));
    bytes += windows.back().size();
  }
  std::size_t sink = 0;
  const double classify = fastest_ns(passes, [&] {
    for (const auto &w : windows) {
      const host::TextClass c = host::classify_text({w.data(), w.size()});
      sink += c.longest_line + static_cast<std::size_t>(c.encoding);
    }
  });
  const double look = fastest_ns(passes, [&] {
    for (const auto &w : windows) sink += host::looks_like_text({w.data(), std::min(w.size(), first_block)});
  });
  for (const auto &w : windows) text += host::classify_text({w.data(), w.size()}).is_text();
  std::printf("%zu files (%zu text), %.1f MB\n", windows.size(), text, static_cast<double>(bytes) / 1e6);
  std::printf("classify_text:   %8.2f ms a pass, %6.1f ns a file, %6.2f GB/s\n", classify / 1e6,
              classify / static_cast<double>(windows.size()), static_cast<double>(bytes) / classify);
  std::printf("looks_like_text: %8.2f ms a pass (first blocks)\n", look / 1e6);
  return sink == 0xdeadbeef ? 1 : 0;
}
