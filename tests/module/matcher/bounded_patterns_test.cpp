// Which patterns build accepts and refuses. A pattern is refused only when it
// holds both a set whose ']' a range can take and a brace group, and its
// states beyond its own positions, or its work off them, would exceed the
// budgets; everything else, the adversarial families at 255 bytes and long
// streams of stars and groups included, is accepted and answers exactly.
#include <gtest/gtest.h>

#include <string>

#include "module/pattern/compiled_pattern.h"
#include "module/pattern/pattern_compiler.h"
#include "tests/module/matcher/adversarial_patterns.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/reference/reference_match.h"

namespace {

using fns_test::compiled_block;
using fns_test::name_of;

std::size_t extra_states(const std::string &pattern) {
  fns::pattern_compiler compiler;
  const auto *text = reinterpret_cast<const unsigned char *>(pattern.c_str());
  EXPECT_EQ(compiler.compile(text, pattern.size(), SIZE_MAX), fns::pattern_compiler::compiled);
  return compiler.extra_states();
}

TEST(BoundedPatterns, AdversarialFamiliesAt255BytesAreAccepted) {
  const std::string families[] = {
      fns_test::family_a(18), fns_test::family_a_star(15), fns_test::family_m(7), fns_test::family_b(42),
      fns_test::family_c(240), fns_test::family_s(240), fns_test::family_d(233),
      fns_test::family_e(253),
  };
  for (const std::string &pattern : families) {
    ASSERT_LE(pattern.size(), 255U);
    const compiled_block block{pattern};
    EXPECT_TRUE(block.built()) << pattern;
    EXPECT_LE(extra_states(pattern), fns::extra_state_budget) << pattern;
  }
}

// Keyed by the text they spell, family A's places grow as the square of its
// depth, not as 2^d: the distinct texts differ only in how many closing
// braces are still groups'.
TEST(BoundedPatterns, EqualRemainingTextsAreOneState) {
  const std::size_t at_8 = extra_states(fns_test::family_a(8));
  const std::size_t at_16 = extra_states(fns_test::family_a(16));
  EXPECT_LT(at_16, 6 * at_8);
  EXPECT_LT(at_16, std::size_t{1} << 12);
}

// Family M has 2^(d+1) distinct remaining texts: past the budget, build
// refuses the entry and stores nothing.
TEST(BoundedPatterns, ExponentiallyManyTextsAreRefused) {
  for (const std::size_t d : {8U, 10U, 14U}) {
    const std::string pattern = fns_test::family_m(d);
    const compiled_block block{pattern};
    EXPECT_FALSE(block.built()) << pattern;
    EXPECT_EQ(block.block(), nullptr);
  }
  // Neither ingredient alone is ever refused: without groups every place is
  // one of the pattern's own positions, and without such sets nothing leaves
  // them.
  std::string sets_only = fns_test::family_m(14);
  for (char &c : sets_only)
    if (c == '{' || c == '}' || c == ',') c = 'q';
  EXPECT_TRUE(compiled_block{sets_only}.built());
  std::string groups_only = fns_test::family_m(14);
  for (char &c : groups_only)
    if (c == '-') c = 'q';
  EXPECT_TRUE(compiled_block{groups_only}.built());
}

// The families' answers, against the reference at sizes where it finishes.
TEST(BoundedPatterns, FamiliesAnswerAsTheReference) {
  const std::string patterns[] = {
      fns_test::family_a(3), fns_test::family_a_star(2), fns_test::family_m(3), fns_test::family_b(4),
      fns_test::family_c(5), fns_test::family_s(5), fns_test::family_d(3),
      fns_test::family_e(6),
  };
  const std::string names[] = {"ab", "abx", "abab", "ababx", "ax}", "bx}", "bxx}", "hh{hx", "h]x", "b", "ba",
                               "bax}", "bzazbc", "ab", "aaab", "b-x}}}", "abx}A}B}C"};
  for (const std::string &pattern : patterns) {
    const compiled_block block{pattern};
    ASSERT_TRUE(block.built()) << pattern;
    for (const std::string &name : names) {
      const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str()) == 0 ? 1 : 0;
      EXPECT_EQ(block.match(name), expected) << "'" << name << "' against '" << pattern << "'";
    }
  }
}

// A stream of 1 MiB of stars and groups: no set, so nothing to refuse.
TEST(BoundedPatterns, LongStreamsOfStarsAndGroupsAreAccepted) {
  std::string pattern;
  while (pattern.size() < (std::size_t{1} << 20)) pattern += "*{a,b}{*{a,c},d}";
  pattern += "e";
  const compiled_block block{pattern};
  ASSERT_TRUE(block.built());
  EXPECT_EQ(block.match(name_of("ab", 64)), 1);
}

}  // namespace
