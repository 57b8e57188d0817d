#include "cli/run/own_descriptors.h"

#include <sched.h>

#include <cstdlib>

#include "cli/thread_sanitizer.h"

namespace cli {
namespace {

// ThreadSanitizer follows descriptors by their numbers across the whole
// process: with tables of their own, two workers' descriptor 7 would look
// like one descriptor used by both. Sharing the table there, what it reports
// is real: a descriptor used by two workers with no order between them.
constexpr bool table_of_ones_own = !under_thread_sanitizer;

}  // namespace

bool own_descriptor_table() {
  if (!table_of_ones_own) return false;
  // FNS_SHARED_DESCRIPTORS: the shared table, as where unshare is refused,
  // so that the tests cover that path too.
  if (std::getenv("FNS_SHARED_DESCRIPTORS") != nullptr) return false;
  return unshare(CLONE_FILES) == 0;
}

}  // namespace cli
