// The start-up's heap settings: while the database is read, blocks up to the
// size asked for come from the heap; once the start-up is done, the C
// library's defaults are back: the heap keeps no more than its usual pad,
// and a large block is mapped on its own again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/heap_pages.h"

namespace {

// The heap that brk grows ends at sbrk(0); a block mapped on its own lies
// far above it. Unused where the test is skipped (sanitizers, coverage).
[[maybe_unused]] bool from_the_heap(const void *block) {
  return reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(sbrk(0));
}

TEST(HeapPages, LargeBlocksComeFromTheHeapUntilTheStartUpIsDone) {
#if defined(FNS_INSTRUMENTED_BUILD) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizers' allocator replaces the C library's";
#else
  constexpr std::size_t large = std::size_t{1} << 20;
  cli::grow_heap_on_huge_pages(std::size_t{4} << 20);
  void *during = std::malloc(large);
  ASSERT_NE(during, nullptr);
  std::memset(during, 1, large);  // usable, whatever pages it is on
  EXPECT_TRUE(from_the_heap(during));
  std::free(during);

  cli::heap_start_up_done();
  // A block freed next to the heap's end gives back all but the default
  // pad; a large block then no longer fits, and is mapped on its own.
  void *trimming = std::malloc(std::size_t{100} << 10);
  ASSERT_NE(trimming, nullptr);
  std::free(trimming);
  void *after = std::malloc(large);
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(from_the_heap(after));
  std::free(after);
#endif
}

}  // namespace
