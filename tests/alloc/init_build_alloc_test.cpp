// init_mgr and build with each of their allocations failing in turn: the
// failure result, nothing stored, nothing left allocated.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

using init_mgr_fn = int32_t (*)(int32_t *, void ***);

TEST(InitMgrAlloc, FailingTableStoresTheCountButNoTable) {
  // Loaded and looked up before the watch, as dlopen can allocate on its own.
  void *handle = dlopen(FNS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto init = reinterpret_cast<init_mgr_fn>(dlsym(handle, "init_mgr"));
  ASSERT_NE(init, nullptr);

  int32_t count = -1;
  void **table = static_cast<void **>(sentinel());
  int32_t result = -1;
  auto call = [&] {
    // Both slots get their marks again on each run, so a value seen afterwards was written by that
    // run and not by an earlier one.
    count = -1;
    table = static_cast<void **>(sentinel());
    result = init(&count, &table);
  };
  auto seen = observe(0, call);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(seen.attempts, 1);
  // The table comes zero-filled from calloc: four pointer slots.
  alloc_test::expect_only_live(seen, table, how::calloc, 4 * sizeof(void *));
  std::free(table);

  const long runs = fail_each(call, [&](const alloc_hooks::report &failing) {
    if (!failing.failed) {
      EXPECT_EQ(result, 1);
      std::free(table);
      return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 4) << "the count is stored before the table is allocated";
    // Unlike get_entry_cookie, which stores null, a failing init_mgr leaves the caller's pointer
    // as it was.
    EXPECT_EQ(table, sentinel()) << "table slot written";
    alloc_test::expect_nothing_live(failing);
  });
  // Run 1 fails the only allocation; run 2 waits for a second one that never comes, so seen.failed
  // is false and the sweep ends.
  EXPECT_EQ(runs, 2);
  dlclose(handle);
}

struct build_case {
  const char *what;
  attributes in;
};

// Has to come before build_cases, whose entries copy it while the file's objects are initialised
// in order.
const std::string long_text(5000, 'p');

// Each entry here must build when memory suffices, the incomplete magic test included; types that
// build refuses belong in RefusedTypesLeaveNothing.
const build_case build_cases[] = {
    {"no attributes", {}},
    {"filename only", {.filename = "*.{c,h}"}},
    {"long filename", {.filename = long_text}},
    {"byte with '&' mask", {.filename = "*.x", .offset = "2", .type = "byte&0xf0", .match = "&0x80"}},
    {"short with FNS_MAGIC_MASK", {.offset = "0", .type = "short", .mask = "0xff00", .match = "^0x4c00"}},
    {"long", {.filename = "*", .offset = "0x10", .type = "long", .match = ">0xffffffff"}},
    {"string with escapes",
     {.filename = "*.o", .offset = "0", .type = "string", .match = "\\177ELF\\x41\\101\\\\\\n"}},
    {"string cut by a zero escape", {.offset = "0", .type = "string", .match = "ab\\0cd"}},
    {"empty string", {.offset = "0", .type = "string", .match = ""}},
    {"long string", {.filename = long_text, .offset = "1", .type = "string", .match = long_text}},
    {"magic test incomplete", {.filename = "*.c", .type = "string", .match = "abc"}},
};

// build reports the other way round from init_mgr and get_entry_cookie: 0 is success and 1 is
// failure.
TEST(BuildAlloc, EachAllocationFailingGivesOneAndStoresNothing) {
  auto build = alloc_test::build();
  for (const auto &c : build_cases) {
    SCOPED_TRACE(c.what);
    files_entry e{c.in};
    void *block = sentinel();
    int32_t length = -1;
    int32_t result = -1;
    auto call = [&] {
      block = sentinel();
      length = -1;
      result = build(&e.space(), &e.entry(), &block, &length);
    };
    // Only the block outlives the call, and its allocation is exactly the
    // length reported.
    auto expect_built = [&](const alloc_hooks::report &seen) {
      // Checked before the length is used: after a failed build it would still be -1, and the cast
      // would turn that into a huge size.
      ASSERT_EQ(result, 0);
      ASSERT_NE(block, sentinel());
      alloc_test::expect_only_live(seen, block, how::malloc, static_cast<std::size_t>(length));
      std::free(block);
    };
    auto seen = observe(0, call);
    expect_built(seen);
    EXPECT_GE(seen.attempts, 1);

    fail_each(call, [&](const alloc_hooks::report &failing) {
      if (!failing.failed) return expect_built(failing);
      EXPECT_EQ(result, 1);
      EXPECT_EQ(block, sentinel()) << "block slot written";
      EXPECT_EQ(length, -1) << "length slot written";
      alloc_test::expect_nothing_live(failing);
    });
  }
}

TEST(BuildAlloc, StringEntriesReleaseTheirWorkingCopy) {
  // A string entry needs a working buffer beside the block; it must be gone
  // once the block is handed over (a failing block is covered above).
  auto build = alloc_test::build();
  files_entry e{{.offset = "0", .type = "string", .match = "\\x7fELF"}};
  void *block = sentinel();
  int32_t length = -1;
  int32_t result = -1;
  auto seen = observe(0, [&] { result = build(&e.space(), &e.entry(), &block, &length); });
  ASSERT_EQ(result, 0);
  EXPECT_GE(seen.attempts, 2);
  // A working copy left behind would make live_count 2 and fail this check.
  alloc_test::expect_only_live(seen, block, how::malloc, static_cast<std::size_t>(length));
  std::free(block);
}

TEST(BuildAlloc, RefusedTypesLeaveNothing) {
  auto build = alloc_test::build();
  // The second type is 31 characters long, 29 letters and then "&1"; the third differs from the
  // accepted "string" only in its capital, so type names are case-sensitive.
  for (const std::string &type : {std::string("bogus"), std::string(29, 't') + "&1", std::string("String")}) {
    SCOPED_TRACE(type);
    files_entry e{{.filename = long_text, .offset = "0", .type = type, .match = "x"}};
    void *block = sentinel();
    int32_t length = -1;
    int32_t result = -1;
    std::string message;
    // The slots are not reset here: no run may write them, so a write by one run stays visible to
    // the checks of the later ones.
    auto call = [&] { result = build(&e.space(), &e.entry(), &block, &length); };
    // Whatever the message itself needs may fail too; the verdict stays.
    auto expect_refused = [&](const alloc_hooks::report &seen) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(block, sentinel());
      EXPECT_EQ(length, -1);
      alloc_test::expect_nothing_live(seen);
    };
    alloc_hooks::report seen;
    // The capture is wrapped around observe, so that what it allocates itself while starting and
    // ending stays outside the watch.
    message = fns_test::capture_stderr([&] { seen = observe(0, call); });
    EXPECT_EQ(message, "Unknown magic type " + type + "\n");
    expect_refused(seen);
    // One check serves failing and unfailing runs alike, as the refusal must not depend on memory.
    // The captured text is dropped, since a failed allocation may change it.
    fns_test::capture_stderr([&] { fail_each(call, expect_refused); });
  }
}

}  // namespace
