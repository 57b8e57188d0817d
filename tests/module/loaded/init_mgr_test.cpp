// The entry point and the operation table, looked up by name as the engine
// does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/module/loaded/module_fixture.h"

namespace {

using init_mgr_fn = int32_t (*)(int32_t *, void ***);

// Every test loads the module afresh and reaches it through init_mgr or another symbol lookup, so
// nothing here is linked against it directly. A failed ASSERT in SetUp skips the test body, which
// may therefore use both members without checking them.
class InitMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the undefined functions at load time, so a host function that this program
    // does not provide fails here with a dlerror text, not later inside a call. RTLD_LOCAL keeps
    // the module's names out of the global scope.
    handle_ = dlopen(FNS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    init_ = reinterpret_cast<init_mgr_fn>(dlsym(handle_, "init_mgr"));
    ASSERT_NE(init_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no handle to close.
    if (handle_ != nullptr) dlclose(handle_);
  }
  void *handle_ = nullptr;
  init_mgr_fn init_ = nullptr;
};

TEST_F(InitMgr, StoresCountFourAndAFreshTableOnEveryCall) {
  int32_t count_a = -1;
  int32_t count_b = -1;
  void **table_a = nullptr;
  void **table_b = nullptr;
  ASSERT_EQ(init_(&count_a, &table_a), 1);
  ASSERT_EQ(init_(&count_b, &table_b), 1);
  EXPECT_EQ(count_a, 4);
  EXPECT_EQ(count_b, 4);
  ASSERT_NE(table_a, nullptr);
  ASSERT_NE(table_b, nullptr);
  // Both tables must still be allocated here. If the first had been freed already, the allocator
  // could hand out its address again and equal pointers would prove nothing.
  EXPECT_NE(table_a, table_b) << "each call hands over a table of its own";
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_NE(table_a[i], nullptr);
    EXPECT_EQ(table_a[i], table_b[i]);
    for (int j = 0; j < i; ++j) EXPECT_NE(table_a[i], table_a[j]) << "slots " << j << " and " << i;
  }
  // The tables are the host's: it releases them with the system allocator.
  std::free(table_a);
  std::free(table_b);
}

TEST_F(InitMgr, SlotsHoldBuildMatchGetCookieMatchCookieInThatOrder) {
  int32_t count = 0;
  void **table = nullptr;
  ASSERT_EQ(init_(&count, &table), 1);
  fns_test::owned_block owned_table{table};
  // The slot index alone decides the signature used for the call, so a reordered table would call
  // a function through the wrong type.
  auto build = reinterpret_cast<host::build_fn>(table[0]);
  auto match = reinterpret_cast<host::match_fn>(table[1]);
  auto get_cookie = reinterpret_cast<host::get_entry_cookie_fn>(table[2]);
  auto match_cookie = reinterpret_cast<host::match_entry_cookie_fn>(table[3]);

  fns_test::files_entry e{{.filename = "*.c"}};
  void *block = nullptr;
  int32_t length = 0;
  ASSERT_EQ(build(&e.space(), &e.entry(), &block, &length), 0);
  fns_test::owned_block owned{block};
  EXPECT_GT(length, 0);

  // Only the address of marker matters: match has to store that pointer in slot when the entry
  // applies. With a count of 1 the two null sample arguments play no part.
  int marker = 0;
  void *slot = nullptr;
  void *argv[3] = {const_cast<char *>("src/x.c"), nullptr, nullptr};
  EXPECT_EQ(match(1, argv, nullptr, block, &marker, &slot), 0);
  EXPECT_EQ(slot, &marker);
  argv[0] = const_cast<char *>("src/x.h");
  EXPECT_EQ(match(1, argv, nullptr, block, &marker, &slot), 1);

  char *cookie = nullptr;
  // Success is 1 for the cookie operations, while build and match report it as 0.
  ASSERT_EQ(get_cookie(&e.space(), &e.entry(), &cookie), 1);
  fns_test::owned_text owned_cookie{cookie};
  EXPECT_STREQ(cookie, "(FNS_FILENAME,no-type,<*.c>)");
  EXPECT_EQ(match_cookie(&e.space(), cookie, &e.entry()), 1);
  EXPECT_EQ(match_cookie(&e.space(), "(FNS_FILENAME,no-type,<*.h>)", &e.entry()), 0);
}

TEST_F(InitMgr, ExportsTheCookieTableWithNamesOnly) {
  // The symbol is the array itself, so its address is cast to a pointer to rows of three strings.
  auto table = reinterpret_cast<const char *const(*)[3]>(dlsym(handle_, "cookie_name_tab"));
  ASSERT_NE(table, nullptr);
  const char *names[] = {"FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MATCH", "FNS_FILENAME"};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_NE(table[row][0], nullptr);
    EXPECT_STREQ(table[row][0], names[row]);
    EXPECT_EQ(table[row][1], nullptr);
    EXPECT_EQ(table[row][2], nullptr);
  }
}

TEST_F(InitMgr, CookieOperationsLeaveTheExportedTableUnwritten) {
  auto table = reinterpret_cast<const char *const(*)[3]>(dlsym(handle_, "cookie_name_tab"));
  ASSERT_NE(table, nullptr);
  fns_test::files_entry e{{.filename = "*.c", .offset = "0", .type = "long", .match = "5"}};
  const std::string cookie = e.cookie();
  // One agreeing and one differing cookie are compared before the table is read again, so values
  // kept in its spare columns by either call would show up below.
  EXPECT_EQ(e.agrees(cookie.c_str()), 1);
  EXPECT_EQ(e.agrees("(FNS_MAGIC_TYPE,other,<long>)"), 0);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(table[row][1], nullptr);
    EXPECT_EQ(table[row][2], nullptr);
  }
}

TEST_F(InitMgr, NothingElseIsFoundByName) {
  for (const char *name : {"build", "match", "get_entry_cookie", "match_entry_cookie", "cookie_split", "execbrc",
                           "fns_match", "convert_str", "atolo", "_ZN3fns5buildEPvS0_PS0_Pi",
                           "_ZN3fns9fns_matchEPKcS1_",
                           // left undefined for the host to provide
                           "vor_get_attribute_id", "vor_get_attribute"}) {
    SCOPED_TRACE(name);
    // A lookup through the handle covers the module and its dependencies, not the program that
    // loaded it, so the host's own functions stay unfound too.
    void *found = dlsym(handle_, name);
    EXPECT_EQ(found, nullptr);
  }
}

}  // namespace
