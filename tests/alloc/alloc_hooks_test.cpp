// The watch itself: without it every test here would pass without failing
// anything, so first make sure it sees, fails and follows allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/alloc/alloc_fixture.h"
#include "tests/alloc/module_ops.h"

namespace {

// Called through volatile pointers so that the compiler cannot drop the
// allocations.
void *(*volatile allocate)(std::size_t) = std::malloc;
void *(*volatile reallocate)(void *, std::size_t) = std::realloc;
void *(*volatile allocate_aligned)(std::size_t, std::size_t) = std::aligned_alloc;

TEST(AllocHooks, CountsFailsAndFollowsAllocations) {
  void *kept = nullptr;
  auto seen = alloc_test::observe(0, [&] {
    std::free(allocate(8));
    kept = allocate(24);
  });
  EXPECT_EQ(seen.attempts, 2);
  EXPECT_FALSE(seen.failed);
  alloc_test::expect_only_live(seen, kept, alloc_hooks::how::malloc, 24);
  std::free(kept);

  void *first = nullptr;
  void *second = nullptr;
  seen = alloc_test::observe(2, [&] {
    first = allocate(8);
    second = allocate(8);
  });
  EXPECT_TRUE(seen.failed);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(seen.live_count, 1);
  std::free(first);

  void *over_aligned = nullptr;
  seen = alloc_test::observe(0, [&] { over_aligned = allocate_aligned(64, 128); });
  alloc_test::expect_only_live(seen, over_aligned, alloc_hooks::how::aligned, 128);
  std::free(over_aligned);
}

TEST(AllocHooks, ReallocFollowsOnlyBlocksOfTheWatch) {
  // A block from before the watch that moves is not a leak of the watch;
  // one made and grown inside it is.
  void *before = allocate(16);
  void *grown = nullptr;
  auto seen = alloc_test::observe(0, [&] {
    before = reallocate(before, 1 << 20);
    grown = reallocate(allocate(4), 1 << 20);
  });
  EXPECT_EQ(seen.attempts, 3);
  alloc_test::expect_only_live(seen, grown, alloc_hooks::how::realloc, 1 << 20);
  std::free(before);
  std::free(grown);

  // A failing realloc leaves the block where it was.
  void *block = allocate(16);
  void *result = block;
  seen = alloc_test::observe(1, [&] { result = reallocate(block, 1 << 20); });
  EXPECT_TRUE(seen.failed);
  EXPECT_EQ(result, nullptr);
  std::free(block);
}

TEST(AllocHooks, FollowsThousandsOfLiveBlocks) {
  std::vector<void *> blocks(5000);
  auto seen = alloc_test::observe(0, [&] {
    for (auto &b : blocks) b = allocate(8);
    for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
  });
  EXPECT_FALSE(seen.overflow);
  EXPECT_EQ(seen.live_count, 2500);
  for (std::size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i]);
  // The next watch starts from nothing.
  seen = alloc_test::observe(0, [] {});
  EXPECT_EQ(seen.live_count, 0);
}

TEST(AllocHooks, FailEachGoesOnUntilNothingFails) {
  // Three allocations, and one more on the path where the first fails: four
  // runs, the last one with nothing failing.
  std::vector<long> runs;
  const long count = alloc_test::fail_each(
      [&] {
        void *a = allocate(1);
        if (a == nullptr) std::free(allocate(1));
        std::free(allocate(1));
        std::free(allocate(1));
        std::free(a);
      },
      [&](const alloc_hooks::report &seen) {
        runs.push_back(seen.attempts);
        alloc_test::expect_nothing_live(seen);
      });
  EXPECT_EQ(count, 4);
  EXPECT_EQ(runs, (std::vector<long>{4, 3, 3, 3}));
}

TEST(AllocHooks, SeesTheModulesAllocations) {
  fns_test::files_entry e{{.filename = "*.c"}};
  auto get_cookie = alloc_test::get_entry_cookie();
  char *cookie = nullptr;
  auto seen = alloc_test::observe(0, [&] { get_cookie(&e.space(), &e.entry(), &cookie); });
  ASSERT_NE(cookie, nullptr);
  EXPECT_GE(seen.attempts, 1) << "the module's malloc does not reach this program's";
  std::free(cookie);
}

}  // namespace
