// The oracle itself against the table of pattern cases: a differential test
// is only as good as the matcher it compares with.
#include <gtest/gtest.h>

#include "tests/reference/reference_match.h"
#include "tests/module/matcher/pattern_cases.h"

namespace {

TEST(ReferenceMatch, PatternTable) {
  for (const auto &c : fns_test::pattern_cases) {
    SCOPED_TRACE(std::string(c.string) + " against " + c.pattern);
    EXPECT_EQ(fns_reference::fns_match(c.string, c.pattern), c.result);
  }
}

TEST(ReferenceMatch, GroupCalledDirectly) {
  EXPECT_EQ(fns_reference::execbrc("{b,{c,x}}c", "xc"), 1);
  EXPECT_EQ(fns_reference::execbrc("{b,{c,x}}c", "xxc"), 0);
  EXPECT_EQ(fns_reference::execbrc("{a,[b}", "b"), -1);
}

}  // namespace
