#include "tests/alloc/alloc_hooks.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

// glibc's allocator under its own names, which interposing malloc leaves
// reachable.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *address, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *address);
}

namespace alloc_hooks {
namespace {

// Nothing here may allocate. The classifier's workers allocate from several
// threads at once, so the bookkeeping sits behind a spin lock; it is never
// held across a call into the C library's allocator.
std::atomic<bool> watching{false};
std::atomic_flag busy = ATOMIC_FLAG_INIT;
long fail_at = 0;
long attempts = 0;
bool failed = false;

class hold {
 public:
  hold() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~hold() { busy.clear(std::memory_order_release); }
  hold(const hold &) = delete;
  hold &operator=(const hold &) = delete;
};

// The live allocations of the watch: open addressing with linear probing,
// and deletion by shifting the rest of a run back, so that a long watch
// leaves no tombstones behind.
constexpr std::size_t capacity = std::size_t{1} << 16;
constexpr std::size_t mask = capacity - 1;
constexpr long most_live = capacity / 4 * 3;
allocation table[capacity];
long live = 0;
bool overflow = false;

std::size_t home(const void *address) {
  const auto bits = reinterpret_cast<std::uintptr_t>(address);
  return static_cast<std::size_t>((bits >> 4) * 0x9e3779b97f4a7c15ULL >> 40) & mask;
}

void insert(void *address, std::size_t size, how by) {
  if (live == most_live) {
    overflow = true;
    return;
  }
  std::size_t i = home(address);
  while (table[i].address != nullptr) i = (i + 1) & mask;
  table[i] = {address, size, by};
  ++live;
}

// True when address was live in the watch.
bool erase(const void *address) {
  std::size_t i = home(address);
  while (table[i].address != address) {
    if (table[i].address == nullptr) return false;
    i = (i + 1) & mask;
  }
  --live;
  for (std::size_t j = i;;) {
    table[i].address = nullptr;
    for (;;) {
      j = (j + 1) & mask;
      if (table[j].address == nullptr) return true;
      const std::size_t k = home(table[j].address);
      // The entry at j may move back to i unless its home lies in (i, j].
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (!stays) break;
    }
    table[i] = table[j];
    i = j;
  }
}

// True when this allocation is the one chosen to fail.
bool next_fails() {
  if (!watching.load(std::memory_order_acquire)) return false;
  const hold h;
  ++attempts;
  if (attempts != fail_at) return false;
  failed = true;
  return true;
}

void keep(void *address, std::size_t size, how by) {
  if (address == nullptr || !watching.load(std::memory_order_acquire)) return;
  const hold h;
  insert(address, size, by);
}

bool forget(const void *address) {
  if (address == nullptr || !watching.load(std::memory_order_acquire)) return false;
  const hold h;
  return erase(address);
}

}  // namespace

void watch(long fail) {
  const hold h;
  fail_at = fail;
  attempts = 0;
  failed = false;
  watching.store(true, std::memory_order_release);
}

report stop() {
  watching.store(false, std::memory_order_release);
  const hold h;
  report seen;
  seen.attempts = attempts;
  seen.failed = failed;
  seen.live_count = live;
  seen.overflow = overflow;
  // Emptied for the next watch while reading what is left.
  for (std::size_t i = 0; live > 0 && i < capacity; ++i) {
    if (table[i].address == nullptr) continue;
    const long shown = seen.live_count - live;
    if (shown < shown_live) seen.live[shown] = table[i];
    table[i].address = nullptr;
    --live;
  }
  overflow = false;
  return seen;
}

}  // namespace alloc_hooks

using alloc_hooks::how;

extern "C" void *malloc(std::size_t size) {
  if (alloc_hooks::next_fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  void *address = __libc_malloc(size);
  alloc_hooks::keep(address, size, how::malloc);
  return address;
}

extern "C" void *calloc(std::size_t count, std::size_t size) {
  if (alloc_hooks::next_fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  void *address = __libc_calloc(count, size);
  // An overflowing product fails inside __libc_calloc and keeps nothing.
  alloc_hooks::keep(address, count * size, how::calloc);
  return address;
}

extern "C" void *realloc(void *address, std::size_t size) {
  if (alloc_hooks::next_fails()) {
    errno = ENOMEM;
    return nullptr;  // the old block stays as it was
  }
  void *moved = __libc_realloc(address, size);
  // A block from before the watch stays out of it when it moves; growing
  // one that the watch made, or a fresh one, is followed.
  bool followed = address == nullptr;
  if (moved != nullptr || size == 0) followed = alloc_hooks::forget(address) || followed;
  if (followed) alloc_hooks::keep(moved, size, how::realloc);
  return moved;
}

extern "C" void free(void *address) {
  alloc_hooks::forget(address);
  __libc_free(address);
}

namespace {

bool valid_alignment(std::size_t alignment) { return alignment != 0 && (alignment & (alignment - 1)) == 0; }

void *aligned(std::size_t alignment, std::size_t size) {
  if (alloc_hooks::next_fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  void *address = __libc_memalign(alignment, size);
  alloc_hooks::keep(address, size, how::aligned);
  return address;
}

}  // namespace

// Aligned operator new reaches these.
extern "C" void *aligned_alloc(std::size_t alignment, std::size_t size) {
  if (!valid_alignment(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  return aligned(alignment, size);
}

extern "C" void *memalign(std::size_t alignment, std::size_t size) { return aligned(alignment, size); }

extern "C" int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
  if (!valid_alignment(alignment) || alignment % sizeof(void *) != 0) return EINVAL;
  const int saved = errno;
  void *address = aligned(alignment, size);
  if (address == nullptr) {
    errno = saved;
    return ENOMEM;
  }
  *out = address;
  return 0;
}
