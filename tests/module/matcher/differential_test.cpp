// The fast matcher against the reference on many random names and patterns,
// with a fixed seed so that a failure reproduces.
#include <gtest/gtest.h>

#include <string>

#include "module/pattern/fns_match.h"
#include "tests/module/matcher/random_inputs.h"
#include "tests/module/matcher/refused_by_build.h"
#include "tests/reference/reference_match.h"

namespace {

// Stops at the first disagreement, showing it.
void expect_agreement(const std::string &name, const std::string &pattern, int &failures) {
  const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str());
  const int got = fns::fns_match(name.c_str(), pattern.c_str());
  if (!fns_test::agrees_with_reference(got, expected, pattern.c_str()) && ++failures <= 5)
    ADD_FAILURE() << "'" << name << "' against '" << pattern << "': fast " << got << ", reference " << expected;
}

TEST(Differential, RandomNamesAndPatterns) {
  fns_test::random_inputs random{20261222};
  int failures = 0;
  for (int n = 0; n < 200000 && failures == 0; ++n) {
    const std::string pattern = random.pattern(12);
    expect_agreement(random.name(8), pattern, failures);
    expect_agreement(random.name_like(pattern), pattern, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Groups called on their own agree as well: execbrc takes the pattern from
// its '{'.
TEST(Differential, GroupsCalledDirectly) {
  fns_test::random_inputs random{7};
  int failures = 0;
  for (int n = 0; n < 50000 && failures < 5; ++n) {
    std::string group = "{";  // appended: GCC 12 warns falsely (-Wrestrict) on "{" + std::string
    group += random.pattern(10);
    const std::string name = random.name_like(group);
    const int expected = fns_reference::execbrc(group.c_str(), name.c_str());
    const int got = fns::execbrc(group.c_str(), name.c_str());
    if (!fns_test::agrees_with_reference(got, expected, group.c_str()) && ++failures <= 5)
      ADD_FAILURE() << "'" << name << "' against group '" << group << "': fast " << got << ", reference "
                    << expected;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
