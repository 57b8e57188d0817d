#include "cli/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace cli {

void grow_heap_on_huge_pages(std::size_t bytes) {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  constexpr std::size_t probe = std::size_t{120} << 10;  // below the size malloc maps on its own
  // Every growth of the heap from here on adds the pad: the next one, which
  // a probe makes, leaves room for the database in one piece.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes + huge)) == 0) return;
  // The database's larger arrays (the entries of shared-mime-info's are
  // half a megabyte) from the heap too, not each mapped on its own; setting
  // the pad stops malloc from raising this bound itself, as it does when a
  // mapped block is freed.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes / 4));
  const auto old_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // What the heap has left may hold a probe or two: at most three, until it grows.
  void *probes[3] = {};
  for (void *&p : probes) {
    p = std::malloc(probe);
    if (p == nullptr || reinterpret_cast<std::uintptr_t>(sbrk(0)) != old_end) break;
  }
  for (void *p : probes) std::free(p);
  // Nothing has been written past the old end: those pages are not mapped
  // yet, and may come as huge pages.
  const auto first = (old_end + huge - 1) & ~(huge - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(huge - 1);
  if (end > first) madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
  (void)bytes;
#endif
}

}  // namespace cli
