#include "cli/run/own_descriptors.h"

#include <sched.h>

#include <cstdlib>

namespace cli {

bool own_descriptor_table() {
  // FNS_SHARED_DESCRIPTORS: the shared table, as where unshare is refused,
  // so that the tests cover that path too.
  if (std::getenv("FNS_SHARED_DESCRIPTORS") != nullptr) return false;
  return unshare(CLONE_FILES) == 0;
}

}  // namespace cli
