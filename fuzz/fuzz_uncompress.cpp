// -z on arbitrary data: the compression is told from the leading bytes and
// the data are uncompressed by libarchive up to the sample size, from a
// head already in memory and the rest from a descriptor. It must never
// crash, never give more than the size asked, and give the same bytes
// however the data are split between head and descriptor.
//
// Input: two control bytes (the sample size in KiB, 1 to 256, and where the
// head ends, as a fraction of the data), then the data.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "cli/read/uncompress.h"
#include "fuzz/fuzz_check.h"

using fuzz::require;

namespace {

// The data in a memory file, read from its start.
int memory_file(const unsigned char *data, std::size_t size) {
  const int fd = memfd_create("fuzz", MFD_CLOEXEC);
  require(fd >= 0, "no memory file");
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    require(n > 0, "cannot write the memory file");
    at += static_cast<std::size_t>(n);
  }
  require(lseek(fd, 0, SEEK_SET) == 0, "cannot rewind the memory file");
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const int sample = (data[0] + 1) * 1024;
  const unsigned char *stream = data + 2;
  const std::size_t length = size - 2;
  const std::size_t head = length * data[1] / 255;

  cli::SampleBytes whole_out, split_out;
  int whole_length = -1, split_length = -1;
  const bool whole = cli::uncompress(stream, static_cast<int>(length), -1, sample, whole_out, whole_length);
  require(whole_length >= 0 && whole_length <= sample, "more than the sample size");
  if (cli::compression_of(stream, static_cast<int>(length)) == nullptr) require(!whole, "data without a compression");

  const int fd = memory_file(stream + head, length - head);
  const bool split = cli::uncompress(stream, static_cast<int>(head), fd, sample, split_out, split_length);
  close(fd);
  require(split_length >= 0 && split_length <= sample, "more than the sample size, split");
  // The head alone may not name the compression; when it does, the bytes
  // must come out the same (a broken stream may stop at another place).
  if (split && whole && cli::compression_of(stream, static_cast<int>(head)) != nullptr) {
    const auto common = static_cast<std::size_t>(std::min(split_length, whole_length));
    require(common == 0 || std::memcmp(split_out.data(), whole_out.data(), common) == 0,
            "the split data give other bytes");
  }
  return 0;
}
