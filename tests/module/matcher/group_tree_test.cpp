// The group tree the compiler explores groups by (module/pattern/group_tree.h):
// which '{' opens a closed group and with which alternatives, and the
// innermost alternative around each position. Its arrays are made in place
// from the brace links and a group is found by halving, so every position of
// each pattern is checked: the named cases, and random patterns of brace,
// comma and set bytes, where each position's alternative is found again by
// trying every alternative.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/pattern/group_tree.h"
#include "tests/module/matcher/random_inputs.h"

namespace {

constexpr uint32_t none = fns::group_tree::no_alternative;

// Every alternative of a group lies side by side from the byte after its
// '{', each ended by the next separator and all closed by one '}'; every
// alternative belongs to exactly one such '{'; and a position's enclosing
// alternative is the innermost whose text holds it.
void expect_consistent(const std::string &pattern) {
  fns::group_tree tree;
  ASSERT_TRUE(tree.read(reinterpret_cast<const unsigned char *>(pattern.c_str()), pattern.size()));
  std::size_t listed = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const fns::group_alternatives g = tree.group_at(p);
    if (g.count == 0) continue;
    ASSERT_EQ(pattern[p], '{') << pattern << " at " << p;
    EXPECT_EQ(g.first, listed) << pattern << " at " << p;
    const uint32_t close = tree.alt(g.first).close;
    EXPECT_EQ(pattern[close], '}') << pattern << " at " << p;
    uint32_t start = static_cast<uint32_t>(p) + 1;
    for (uint32_t k = 0; k < g.count; ++k) {
      const fns::alternative a = tree.alt(g.first + k);
      EXPECT_EQ(a.start, start) << pattern << " at " << p << ", alternative " << k;
      EXPECT_EQ(a.close, close) << pattern << " at " << p << ", alternative " << k;
      EXPECT_EQ(pattern[a.end], k + 1 == g.count ? '}' : ',') << pattern << " at " << p << ", alternative " << k;
      EXPECT_EQ(a.parent, tree.enclosing(p)) << pattern << " at " << p << ", alternative " << k;
      start = a.end + 1;
    }
    EXPECT_EQ(start, close + 1) << pattern << " at " << p;
    listed += g.count;
  }
  EXPECT_EQ(listed, tree.alternative_count()) << pattern;
  for (std::size_t p = 0; p <= pattern.size(); ++p) {
    uint32_t innermost = none;
    for (uint32_t a = 0; a < tree.alternative_count(); ++a) {
      const fns::alternative alt = tree.alt(a);
      if (alt.start <= p && p < alt.end && (innermost == none || alt.start > tree.alt(innermost).start))
        innermost = a;
    }
    EXPECT_EQ(tree.enclosing(p), innermost) << pattern << " at " << p;
  }
}

struct tree_case {
  const char *pattern;
  std::vector<std::size_t> opens;  // the positions of the '{' that open closed groups
  std::vector<uint32_t> counts;    // their alternatives
};

const tree_case tree_cases[] = {
    {"{a,b}", {0}, {2}},
    {"x{a,{b,c}d}y", {1, 4}, {2, 2}},
    {"{{{a}}}", {0, 1, 2}, {1, 1, 1}},
    {"{,}{}", {0, 3}, {2, 1}},
    // A set is read from its '[' to the next ']', braces and commas in it
    // included: they neither open, separate nor close.
    {"{[{]}", {0}, {1}},
    {"{a,[,}]b}", {0}, {2}},
    {"[{]{x}", {3}, {1}},
    {"{[]{}]}", {0, 3}, {1, 1}},
    // A group left open opens nothing; what it holds still pairs.
    {"{a,b", {}, {}},
    {"a{b{c,d}", {3}, {2}},
    // An unclosed set ends the scan.
    {"{a}[{b}", {0}, {1}},
    {"", {}, {}},
};

TEST(GroupTree, OpensEachClosedGroupWithItsAlternatives) {
  for (const tree_case &c : tree_cases) {
    const std::string pattern = c.pattern;
    fns::group_tree tree;
    ASSERT_TRUE(tree.read(reinterpret_cast<const unsigned char *>(pattern.c_str()), pattern.size()));
    std::vector<std::size_t> opens;
    std::vector<uint32_t> counts;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      const fns::group_alternatives g = tree.group_at(p);
      if (g.count == 0) continue;
      opens.push_back(p);
      counts.push_back(g.count);
    }
    EXPECT_EQ(opens, c.opens) << pattern;
    EXPECT_EQ(counts, c.counts) << pattern;
    expect_consistent(pattern);
  }
}

TEST(GroupTree, RandomPatternsAgreeWithTryingEveryAlternative) {
  fns_test::random_inputs random{20261225};
  for (int i = 0; i < 20000; ++i) expect_consistent(random.text("{{{}}},,[]]ab-", 24));
  // Nesting deeper than any short pattern, and many groups side by side.
  expect_consistent(std::string(300, '{') + "a" + std::string(300, '}'));
  std::string side_by_side;
  for (int k = 0; k < 300; ++k) side_by_side += k % 3 == 0 ? "{a,[}]}" : "{,b}";
  expect_consistent(side_by_side);
}

}  // namespace
