// The module's entry point: hands the host a fresh table of the four
// operations. The table is the host's from then on; nothing here keeps it.
#include <cstdint>
#include <cstdlib>

#include "manager/export.h"
#include "manager/operations.h"

namespace {

constexpr int32_t operation_count = 4;

// Function pointers travel in a table of object pointers, as the host expects;
// POSIX guarantees the round trip through void *.
template <typename Function>
void *table_slot(Function *function) {
  return reinterpret_cast<void *>(function);
}

}  // namespace

extern "C" FNS_EXPORT int32_t init_mgr(int32_t *count, void ***table) {
  // The count is stored first, even when the table cannot be allocated.
  *count = operation_count;
  auto *slots = static_cast<void **>(std::calloc(operation_count, sizeof(void *)));
  if (slots == nullptr) return 0;
  slots[0] = table_slot(&fns::build);
  slots[1] = table_slot(&fns::match);
  slots[2] = table_slot(&fns::get_entry_cookie);
  slots[3] = table_slot(&fns::match_entry_cookie);
  *table = slots;
  return 1;
}
