// match with its allocations failing: it needs none for names and patterns of
// up to 255 bytes, and whatever it takes for longer ones is given back whether
// the allocation works or not. When the matcher cannot have its working
// memory it answers "no match", so the entry does not apply (1, the result
// slot untouched): a failure to look is never reported as a match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/alloc/alloc_fixture.h"
#include "tests/alloc/module_ops.h"

namespace {

using alloc_test::fail_each;
using alloc_test::observe;
using alloc_test::sentinel;
using fns_test::built;
using fns_test::files_entry;

struct match_case {
  const char *what;
  std::string pattern;
  std::string name;
  bool ordinary;    // name and pattern of 255 bytes at most: no allocation at all
  int32_t applies;  // match's result with no allocation failing
};

std::string times(std::size_t n, const std::string &piece) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string many_a(600, 'a');
const std::string many_z(2000, 'z');

const match_case match_cases[] = {
    {"plain star", "*.c", "/usr/src/prog.c", true, 0},
    {"brace group", "*.{c,h,cpp}", "src/x.cpp", true, 0},
    {"nested groups", "{a,b{c,d}}*{x,y}", "bdqy", true, 0},
    {"bracket set in a group", "{[a-c],[x-z]}?", "yq", true, 0},
    {"no alternative fits", "*.{c,h}", "x.o", true, 1},
    {"stars and groups, 255-byte name", "*a*{b,c}*", std::string(253, 'a') + "bx", true, 0},
    {"stars and groups, 255-byte pattern", "*" + times(127, "?*"), std::string(200, 'q'), true, 0},
    // Beyond 255 bytes on either side.
    {"group of a few hundred bytes", "{" + std::string(200, 'b') + ",c}" + std::string(200, 'd'),
     "c" + std::string(200, 'd'), false, 0},
    {"stars and groups, 256-byte name", "*a*{b,c}*", std::string(254, 'a') + "bx", false, 0},
    {"stars and groups, 256-byte pattern", "*" + times(127, "?*") + "?", std::string(200, 'q'), false, 0},
    // Past what the simple shapes cover: nine groups.
    {"nine groups, 255-byte name", "*" + times(9, "{x,y}"), std::string(246, 'a') + std::string(9, 'x'), true, 0},
    {"nine groups, 256-byte name", "*" + times(9, "{x,y}"), std::string(247, 'a') + std::string(9, 'x'), false, 0},
    {"nine groups, long name that does not fit", "*" + times(9, "{x,y}"),
     std::string(3000, 'a') + std::string(8, 'x') + "q", false, 1},
    {"nine groups, 256-byte pattern", "*" + times(9, "{x,y}") + std::string(210, '?'),
     "ab" + std::string(9, 'y') + std::string(210, 'q'), false, 0},
    {"long name, plain suffix", "*.c", std::string(5000, 'n') + ".c", false, 0},
    {"long name, several stars", "*a*b*c*{x,y}", times(1500, "abc") + "y", false, 0},
    {"long name that does not fit", "*.{c,h}", std::string(5000, 'n') + ".o", false, 1},
    {"long name, brace groups in a row", "{a,b}*{c,d}*{e,f}", "a" + times(400, "cd") + "e", false, 0},
    {"long first alternative", "{" + many_a + ",b}*", "b.c", false, 0},
    {"long alternative that matches", "{" + many_a + ",b}", many_a, false, 0},
    {"long rest after the group", "{x,y}" + many_z, "y" + many_z, false, 0},
    {"long rest that does not match", "{x,y}" + many_z, "y" + many_z + "q", false, 1},
    {"star before long groups", "*{" + many_a + ",q}{r," + many_a + "}", "pp" + many_a + many_a, false, 0},
    {"nested long groups", "{{" + many_a + ",c}," + many_z + "}", many_z, false, 0},
    {"many groups", times(300, "{a,b}"), times(300, "b"), false, 0},
    {"deep nesting", times(300, "{a,") + "b" + times(300, "}"), "b", false, 0},
    {"long pattern, unclosed group", "*{" + many_a, "x", false, 0},
    {"long pattern, unclosed bracket set", many_a + "[x", many_a + "x", false, 0},
};

TEST(MatchAlloc, NoHeapForOrdinaryPatternsAndNoLeakForLongOnes) {
  auto match = alloc_test::match();
  const unsigned char sample[] = {0x7f, 'E', 'L', 'F'};
  for (const auto &c : match_cases) {
    SCOPED_TRACE(c.what);
    files_entry e{{.filename = c.pattern, .offset = "0", .type = "string", .match = "\\177ELF"}};
    built b = e.build();
    ASSERT_EQ(b.result, 0);
    int result_value = 0;
    void *slot = sentinel();
    void *argv[3] = {const_cast<char *>(c.name.c_str()), const_cast<unsigned char *>(sample),
                     reinterpret_cast<void *>(intptr_t{sizeof sample})};
    int32_t result = -1;
    auto call = [&] {
      slot = sentinel();
      result = match(3, argv, nullptr, b.block.get(), &result_value, &slot);
    };
    auto expect_answer = [&](const alloc_hooks::report &seen) {
      EXPECT_TRUE(result == 0 || result == 1) << result;
      EXPECT_EQ(slot, result == 0 ? static_cast<void *>(&result_value) : sentinel());
      alloc_test::expect_nothing_live(seen);
    };
    auto seen = observe(0, call);
    EXPECT_EQ(result, c.applies);
    expect_answer(seen);
    if (c.ordinary) {
      EXPECT_EQ(seen.attempts, 0) << alloc_test::shown(seen);
    }
    fail_each(call, [&](const alloc_hooks::report &failing) {
      expect_answer(failing);
      EXPECT_EQ(result, failing.failed ? 1 : c.applies);
    });
  }
}

}  // namespace
