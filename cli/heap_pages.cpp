#include "cli/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace cli {
namespace {

bool grown = false;

}  // namespace

void grow_heap_on_huge_pages(std::size_t bytes) {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  constexpr std::size_t probe = std::size_t{120} << 10;  // below the size malloc maps on its own
  constexpr std::size_t mark_size = 4000;                // no size a bin of freed blocks is likely to hold
  // The database's arrays (the entries of shared-mime-info's are half a
  // megabyte) from the heap too, not each mapped on its own. Setting these
  // stops malloc from raising the bound itself, as it does once a mapped
  // block is freed, so it is set where that would have taken it.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes + huge)) == 0) return;
  grown = true;
  // Every growth of the heap from here on adds the pad: the next one, which
  // a probe makes, leaves room for the database in one piece.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes + 2 * huge)) == 0) return;
  const auto old_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // What the heap has left may hold a probe or two: at most three, until it grows.
  void *probes[3] = {};
  for (void *&p : probes) {
    p = std::malloc(probe);
    if (p == nullptr || reinterpret_cast<std::uintptr_t>(sbrk(0)) != old_end) break;
  }
  for (void *p : probes) std::free(p);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(huge - 1);
  // Where the heap's unused end now starts: a block of an odd size is cut
  // from it. The rest of that 2 MiB piece is passed over with one block that
  // is never written, and so never mapped: what the run allocates next
  // starts on a whole huge page.
  void *mark = std::malloc(mark_size);
  if (mark == nullptr) return;
  const auto free_start = reinterpret_cast<std::uintptr_t>(mark) + mark_size;
  const auto first = (free_start + huge - 1) & ~(huge - 1);
  // Only as many huge pages as the database needs: the rest of the heap
  // stays in small pages, so that a run holds no more memory than it did.
  const auto wanted = (bytes + huge - 1) & ~(huge - 1);
  if (end > first) {
    madvise(reinterpret_cast<void *>(first), std::min<std::uintptr_t>(end - first, wanted), MADV_HUGEPAGE);
    // A block's header is the 8 bytes before it, and blocks are 16-byte
    // multiples: this one ends where the huge pages begin. Where it is not
    // cut right after the mark (the mark came from a freed block), it is
    // given back, and the huge pages start wherever the heap reaches them.
    static void *passed_over = nullptr;
    if (first - free_start > 2 * sizeof(std::size_t)) {
      passed_over = std::malloc(first - free_start - sizeof(std::size_t));
      if (reinterpret_cast<std::uintptr_t>(passed_over) != free_start + 2 * sizeof(std::size_t)) {
        std::free(passed_over);
        passed_over = nullptr;
      }
    }
  }
  std::free(mark);
#else
  (void)bytes;
#endif
}

void heap_start_up_done() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (!grown) return;
  grown = false;
  // The C library's defaults: 128 KiB of pad, and blocks from 128 KiB up
  // mapped on their own.
  constexpr int library_default = 128 << 10;
  mallopt(M_TOP_PAD, library_default);
  mallopt(M_MMAP_THRESHOLD, library_default);
#endif
}

}  // namespace cli
