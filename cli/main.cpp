// fns-classify: names the kind of each file from a types database, with the
// files-namespace module loaded as the host engine loads it.
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "cli/app.h"
#include "cli/heap_pages.h"
#include "cli/options.h"

int main(int argc, char **argv) {
  int status = 0;
  const auto options = cli::parse_options(argc, argv, status);
  if (!options) return status;
  // The database and the engine on huge pages rather than a fault each
  // 4 KiB: about a megabyte for the built-in database, some three for
  // shared-mime-info's or a file's.
  const bool large = options->mime_info || !options->db.empty();
  cli::grow_heap_on_huge_pages(large ? std::size_t{4} << 20 : std::size_t{1} << 20);
  // Into a pipe or a file, lines are written in large blocks, not one by one;
  // a person at a terminal sees each line as soon as it is ready.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, isatty(STDOUT_FILENO) != 0 ? _IOLBF : _IOFBF, sizeof buffer);
  return cli::run(*options, stdout, cli::Ending::process_exits);
}
