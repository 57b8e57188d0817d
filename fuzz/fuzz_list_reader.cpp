// The -f list reader on arbitrary bytes, read from a pipe in pieces of
// arbitrary sizes: it must give exactly the non-empty lines, in order, with
// the last one whether or not a newline ends it, and asked not to wait it
// must give only lines that are whole.
//
// Input: one control byte (bits 0-5 the size of the pieces the writer
// writes, bit 6 asks without waiting first), then the list.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run/list_reader.h"
#include "fuzz/fuzz_check.h"
#include "tests/cli/piece_writer.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = (data[0] & 0x3fU) * 997 + 1;
  const bool try_first = (data[0] & 0x40U) != 0;
  const std::string_view list(reinterpret_cast<const char *>(data + 1), size - 1);

  std::vector<std::string> expected;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) expected.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }

  int ends[2];
  require(pipe2(ends, O_CLOEXEC) == 0, "no pipe");
  std::vector<std::string> got;
  {
    const tests::PieceWriter writer(ends[1], list, piece);
    cli::ListReader reader(ends[0]);
    std::string line;
    if (try_first) {
      // Without waiting: a line given now must be one the list holds whole.
      while (reader.next(line, false)) got.push_back(line);
    }
    while (reader.next(line)) got.push_back(line);
    require(reader.error() == 0, "a read failed");
    require(reader.finished(), "not finished at the end");
  }
  close(ends[0]);
  require(got == expected, "other lines than the list holds");
  return 0;
}
