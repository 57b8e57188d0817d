// The cookie operations with their allocations failing: get_entry_cookie
// gives 0 and stores null, match_entry_cookie gives 0, and neither leaves
// anything allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/alloc/alloc_fixture.h"
#include "tests/alloc/module_ops.h"

namespace {

using alloc_hooks::how;
using alloc_test::fail_each;
using alloc_test::observe;
using alloc_test::sentinel;
using fns_test::attributes;
using fns_test::files_entry;

// Must be defined before cookie_entries, which copies it: objects of one file are initialised in
// the order they are defined.
const std::string long_value = std::string(3000, '>') + std::string(3000, '\\') + "x";

const struct {
  const char *what;
  attributes in;
} cookie_entries[] = {
    {"none of the four", {}},
    {"only the mask", {.mask = "1"}},
    {"filename", {.filename = "*.c"}},
    {"all four with escapes", {.filename = "a>b", .offset = "0", .type = "string", .match = "\\177ELF"}},
    {"long escaped values", {.filename = long_value, .match = long_value}},
};

TEST(GetEntryCookieAlloc, FailingStoresNullAndLeavesNothing) {
  auto get_cookie = alloc_test::get_entry_cookie();
  for (const auto &c : cookie_entries) {
    SCOPED_TRACE(c.what);
    files_entry e{c.in};
    char *cookie = static_cast<char *>(sentinel());
    int32_t result = -1;
    auto call = [&] {
      // Reset on every run, since fail_each repeats the call: a null or an already freed cookie
      // left from the run before would otherwise pass for a fresh result.
      cookie = static_cast<char *>(sentinel());
      result = get_cookie(&e.space(), &e.entry(), &cookie);
    };
    // The length is worked out beforehand: the text fills its allocation,
    // which is all that outlives the call.
    auto expect_cookie = [&](const alloc_hooks::report &seen) {
      ASSERT_EQ(result, 1);
      ASSERT_NE(cookie, sentinel());
      ASSERT_NE(cookie, nullptr);
      // The added byte is the terminator, so even an empty cookie must be an allocation of size 1.
      alloc_test::expect_only_live(seen, cookie, how::malloc, std::strlen(cookie) + 1);
      std::free(cookie);
    };
    auto seen = observe(0, call);
    expect_cookie(seen);
    EXPECT_GE(seen.attempts, 1);

    fail_each(call, [&](const alloc_hooks::report &failing) {
      // The last run of the sweep fails nothing and hands over a cookie, which has to be checked
      // and freed like the first one.
      if (!failing.failed) return expect_cookie(failing);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(cookie, nullptr) << "null is stored when the cookie cannot be allocated";
      alloc_test::expect_nothing_live(failing);
    });
  }
}

TEST(MatchEntryCookieAlloc, FailingNeverAgreesAndLeavesNothing) {
  auto agrees = alloc_test::match_entry_cookie();
  for (const auto &c : cookie_entries) {
    SCOPED_TRACE(c.what);
    files_entry e{c.in};
    // Built before the watch starts, because these strings can allocate themselves.
    const std::string own = e.cookie();
    const std::string other = own + "(FNS_MAGIC_OFFSET,no-type,<1>)";
    const std::string malformed = own + "(FNS_FILENAME,no-type,<a\\qb>)";
    // An entry with an empty cookie is expected not to agree even with that cookie, hence 0 for
    // own when it is empty.
    const struct {
      const char *cookie;
      int32_t agrees;
    } cookies[] = {
        {own.c_str(), own.empty() ? 0 : 1}, {other.c_str(), 0}, {malformed.c_str(), 0}, {nullptr, 0}};
    for (const auto &k : cookies) {
      SCOPED_TRACE(k.cookie == nullptr ? std::string("null cookie") : fns_test::printable(k.cookie).substr(0, 80));
      int32_t result = -1;
      auto call = [&] { result = agrees(&e.space(), k.cookie, &e.entry()); };
      auto seen = observe(0, call);
      EXPECT_EQ(result, k.agrees);
      alloc_test::expect_nothing_live(seen);
      if (k.cookie != nullptr && *k.cookie != '\0') {
        EXPECT_GE(seen.attempts, 1) << "the cookie is parsed in a copy";
      }

      fail_each(call, [&](const alloc_hooks::report &failing) {
        // A non-empty own cookie must give 0 while an allocation fails, so a lack of memory never
        // reads as agreement, and 1 again in the last run. If a cookie needs no allocation, the
        // sweep is a single run.
        EXPECT_EQ(result, failing.failed ? 0 : k.agrees);
        alloc_test::expect_nothing_live(failing);
      });
    }
  }
}

}  // namespace
