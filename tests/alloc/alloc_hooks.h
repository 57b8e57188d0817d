// The system allocator, watched: this program defines malloc, calloc,
// realloc, free and the aligned allocators itself (forwarding to the C
// library's own), so every allocation the loaded module, the engine and the
// classifier make passes through here. While a watch is on, each allocation
// is numbered, the chosen one fails, and what is still live when the watch
// ends is reported.
#pragma once

#include <cstddef>

namespace alloc_hooks {

enum class how { malloc, calloc, realloc, aligned };

struct allocation {
  void *address;
  std::size_t size;  // bytes asked for (calloc: count times size)
  how by;
};

// Live allocations shown in a report; all of them are counted.
constexpr int shown_live = 16;

struct report {
  long attempts = 0;      // allocations asked for, the failed one included
  bool failed = false;    // the chosen allocation was reached and failed
  long live_count = 0;    // allocations of the watch not yet freed
  allocation live[shown_live]{};
  bool overflow = false;  // more live allocations than can be followed
};

// Starts watching; the fail_at-th allocation from now fails (0: none does).
// Safe while other threads allocate.
void watch(long fail_at);
// Ends the watch. Allocations freed after this are no longer followed.
report stop();

}  // namespace alloc_hooks
