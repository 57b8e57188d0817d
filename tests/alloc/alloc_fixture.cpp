/*
 * Turns the report of a finished watch into gtest checks, either that nothing is still live or
 * that exactly one expected allocation is, and prints the live blocks in the failure messages.
 */
#include "tests/alloc/alloc_fixture.h"

namespace alloc_test {

std::string shown(const alloc_hooks::report &seen) {
  // Indexed by the value of alloc_hooks::how, so the order must match that enum.
  static const char *const names[] = {"malloc", "calloc", "realloc", "aligned"};
  std::string out = std::to_string(seen.attempts) + " allocation(s), " + std::to_string(seen.live_count) + " live:";
  for (long i = 0; i < seen.live_count && i < alloc_hooks::shown_live; ++i)
    out += std::string(" ") + names[static_cast<int>(seen.live[i].by)] + "(" + std::to_string(seen.live[i].size) + ")";
  if (seen.live_count > alloc_hooks::shown_live) out += " ...";
  if (seen.overflow) out += " and more than can be followed";
  return out;
}

void expect_nothing_live(const alloc_hooks::report &seen) {
  EXPECT_FALSE(seen.overflow);
  EXPECT_EQ(seen.live_count, 0) << "leaked: " << shown(seen);
}

void expect_only_live(const alloc_hooks::report &seen, const void *address, alloc_hooks::how by, std::size_t size) {
  EXPECT_FALSE(seen.overflow);
  // Has to be an ASSERT: without a live allocation, live[0] is only a zeroed entry.
  ASSERT_EQ(seen.live_count, 1) << shown(seen);
  EXPECT_EQ(seen.live[0].address, address) << "the live allocation is not the one handed over";
  EXPECT_EQ(static_cast<int>(seen.live[0].by), static_cast<int>(by)) << shown(seen);
  EXPECT_EQ(seen.live[0].size, size) << shown(seen);
}

}  // namespace alloc_test
