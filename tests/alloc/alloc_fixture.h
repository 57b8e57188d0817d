// Running a call under a watch of the allocator, failing each of its
// allocations in turn, and the checks every allocation-failure test makes of
// what the watch saw.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/alloc/alloc_hooks.h"

namespace alloc_test {

// Runs call with the fail_at-th allocation failing (0: none). Nothing but
// the call may allocate inside: set up everything before.
template <typename Call>
alloc_hooks::report observe(long fail_at, Call &&call) {
  alloc_hooks::watch(fail_at);
  call();
  return alloc_hooks::stop();
}

// Runs call with its first allocation failing, then its second, and so on,
// until a run reaches no allocation to fail: check sees every run (the last
// one with seen.failed false, a run where nothing failed). The count comes
// from the runs themselves, not from a first run, so it holds for calls
// whose allocations vary from run to run (worker threads). Stops at the
// first run that check finds wrong. Returns the number of runs.
// A sweep in shards fails allocation first, then first + step, and so on:
// the shards first = 1 .. step together fail every allocation once.
template <typename Call, typename Check>
long fail_each(Call &&call, Check &&check, long first = 1, long step = 1) {
  // Far above any call here; reaching it means the count never settles.
  constexpr long most_runs = 200000;
  long runs = 0;
  for (long n = first; n <= most_runs; n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const alloc_hooks::report seen = observe(n, call);
    check(seen);
    ++runs;
    if (::testing::Test::HasFailure() || !seen.failed) return runs;
  }
  ADD_FAILURE() << "still failing allocations after " << most_runs << " runs";
  return runs;
}

std::string shown(const alloc_hooks::report &seen);

// Nothing allocated during the call is still live.
void expect_nothing_live(const alloc_hooks::report &seen);

// Exactly one allocation is still live: the one at address, made by `by`
// for size bytes (what the module handed over).
void expect_only_live(const alloc_hooks::report &seen, const void *address, alloc_hooks::how by, std::size_t size);

// A pointer that no allocation returns, to see whether a slot was written.
inline void *sentinel() { return reinterpret_cast<void *>(std::uintptr_t{0x5e5e}); }

}  // namespace alloc_test
