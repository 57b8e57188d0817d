// The module's entry point: hands the host a fresh table of the four
// operations. The table is the host's from then on; nothing here keeps it.
#include <cstdint>
#include <cstdlib>

#include "fns_mgr.h"
#include "module/manager/export.h"
#include "module/manager/operations.h"

namespace {

// Function pointers travel in a table of object pointers, as the host expects;
// POSIX guarantees the round trip through void *. The slot's type is named
// at each use, so an operation whose signature drifts from the public header
// does not compile.
template <typename Slot>
void *table_slot(Slot function) {
  return reinterpret_cast<void *>(function);
}

}  // namespace

extern "C" FNS_EXPORT int32_t init_mgr(int32_t *count, void ***table) {
  // The count is stored first, even when the table cannot be allocated.
  *count = FNS_OPERATION_COUNT;
  auto *slots = static_cast<void **>(std::calloc(FNS_OPERATION_COUNT, sizeof(void *)));
  if (slots == nullptr) return FNS_INIT_NO_MEMORY;
  slots[FNS_SLOT_BUILD] = table_slot<fns_build_fn>(&fns::build);
  slots[FNS_SLOT_MATCH] = table_slot<fns_match_fn>(&fns::match);
  slots[FNS_SLOT_GET_ENTRY_COOKIE] = table_slot<fns_get_entry_cookie_fn>(&fns::get_entry_cookie);
  slots[FNS_SLOT_MATCH_ENTRY_COOKIE] = table_slot<fns_match_entry_cookie_fn>(&fns::match_entry_cookie);
  *table = slots;
  return FNS_INIT_OK;
}
