// Direct calls of fns_match and execbrc compile with build's budgets: on a
// pattern of the families build refuses they answer -1, and build refuses it
// too; the same family at a small size is accepted and answers as the rules
// do, directly and as a group called on its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/pattern/fns_match.h"
#include "tests/module/matcher/adversarial_patterns.h"
#include "tests/module/matcher/random_inputs.h"
#include "tests/module/matcher/refused_by_build.h"
#include "tests/reference/reference_match.h"

namespace {

using fns_test::rep;

// Nested levels that each open with a stretched set, whose readings read on
// through every deeper level (work growing as the square of the depth).
std::string nested_stretched_readings(std::size_t depth) {
  return rep("{[\x01-]x-]", depth).append("y-]").append(depth, '}');
}
// A set that jumps into a group of two equal nests: every position of one
// nest is keyed against the other's.
std::string equal_nests(std::size_t depth) {
  const std::string nest = std::string(depth, '{').append("y").append(depth, '}');
  return std::string("[a-]{x]y}{").append(nest).append(",").append(nest).append("}");
}

struct family {
  const char *label;
  std::function<std::string(std::size_t)> make;
  std::size_t refused_size;  // a few KB of pattern
  std::size_t small_size;
};

const family families[] = {
    {"nested_stretched_readings", nested_stretched_readings, 300, 3},
    {"equal_nests", equal_nests, 1000, 3},
    {"family_a", fns_test::family_a, 200, 3},
    {"family_m", fns_test::family_m, 150, 3},
};

// Names made of the pattern's own bytes, and a few of none of them.
std::vector<std::string> names_for(const std::string &pattern) {
  std::vector<std::string> names = {"", "a", "b", "x", "y", "z", "ay", "xy", "by", "]", "-", "\x01", "\x01y", "a]y"};
  fns_test::random_inputs random{17};
  for (int k = 0; k < 40; ++k) names.push_back(random.name_like(pattern));
  return names;
}

TEST(DirectCallBudget, RefusedFamiliesAnswerTheError) {
  for (const family &f : families) {
    const std::string pattern = f.make(f.refused_size);
    ASSERT_GE(pattern.size(), 1000U) << f.label;
    EXPECT_TRUE(fns_test::refused_by_build(pattern.c_str())) << f.label << " (" << pattern.size() << " bytes)";
    for (const std::string name : {"", "y", "ay", "xy", "\x01y"}) {
      EXPECT_EQ(fns::fns_match(name.c_str(), pattern.c_str()), -1) << f.label << " on '" << name << "'";
      if (pattern[0] == '{') {
        EXPECT_EQ(fns::execbrc(pattern.c_str(), name.c_str()), -1) << f.label << " on '" << name << "'";
      }
    }
  }
}

TEST(DirectCallBudget, SmallMembersOfTheFamiliesAnswerAsTheRules) {
  for (const family &f : families) {
    const std::string pattern = f.make(f.small_size);
    ASSERT_FALSE(fns_test::refused_by_build(pattern.c_str())) << f.label << ": " << pattern;
    int wrong = 0;
    int malformed = 0;
    for (const std::string &name : names_for(pattern)) {
      const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str());
      malformed += expected == -1 ? 1 : 0;
      const int got = fns::fns_match(name.c_str(), pattern.c_str());
      if (got != expected && ++wrong <= 5)
        ADD_FAILURE() << f.label << ": '" << pattern << "' on " << testing::PrintToString(name) << ": fns_match "
                      << got << ", reference " << expected;
      if (pattern[0] == '{') {
        const int group_expected = fns_reference::execbrc(pattern.c_str(), name.c_str());
        const int group_got = fns::execbrc(pattern.c_str(), name.c_str());
        if (group_got != group_expected && ++wrong <= 5)
          ADD_FAILURE() << f.label << ": group '" << pattern << "' on " << testing::PrintToString(name)
                        << ": execbrc " << group_got << ", reference " << group_expected;
      }
    }
    EXPECT_EQ(wrong, 0) << f.label;
    EXPECT_EQ(malformed, 0) << f.label << ": the small member is well formed, so -1 would be wrong";
  }
}

}  // namespace
