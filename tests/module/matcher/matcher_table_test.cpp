// The fast matcher on the shared pattern table and on cases aimed at the
// places where its two paths and its chains of pieces could go wrong; each
// case's answer is also checked against the reference.
#include <gtest/gtest.h>

#include "module/pattern/fns_match.h"
#include "module/pattern/pattern_form.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/reference/reference_match.h"
#include "tests/module/matcher/pattern_cases.h"

namespace {

// The shared table as an entry meets it: built into a block, asked by match
// with a count of 1 (a malformed pattern's -1 lets the name pass).
TEST(FastMatcher, PatternTableThroughBuildAndMatch) {
  for (const auto &c : fns_test::pattern_cases) {
    SCOPED_TRACE(std::string(c.string) + " against " + c.pattern);
    const fns_test::compiled_block block{c.pattern};
    ASSERT_TRUE(block.built());
    EXPECT_EQ(block.match(c.string), c.result == 0 ? 1 : 0);
  }
}

const fns_test::pattern_case tricky_cases[] = {
    // Runs of stars: one more star at the end needs one more byte, not more.
    {"", "***", 0},
    {"a", "***", 1},
    {"a", "a***", 0},
    {"ab", "a***", 1},
    {"ab", "**b", 1},
    {"b", "**b", 1},
    {"", "**b", 0},
    // The tail after the last '*' is compared with the string's end.
    {"x.c", "*.c", 1},
    {".c", "*.c", 1},
    {"c", "*.c", 0},
    {"a.c.c", "*.c", 1},
    {"lib.a", "lib*.a", 1},
    {"lib.a", "lib*?.a", 0},
    {"libx.a", "lib*?.a", 1},
    {"ab", "a*b*", 1},
    {"ab", "a*b**", 0},
    {"abb", "a*b**", 1},
    // Fast-path groups: each spelling, without copying.
    {"main.cpp", "*.{cc,cpp,cxx}", 1},
    {"main.cp", "*.{cc,cpp,cxx}", 0},
    {"a.c~", "*.{c,h}{~,.bak}", 1},
    {"a.h.bak", "*.{c,h}{~,.bak}", 1},
    {"a.h", "*.{c,h}{~,.bak}", 0},
    {"ab", "*{a*,b}", 1},
    {"a", "{a**,b}", 0},
    {"aa", "{a**,b}", 1},
    // An empty alternative after a star: the star still sees a rest.
    {"ab", "a*{,b}", 1},
    {"a", "a*{,b}", 0},
    {"ax", "a*{,}", 0},
    // A range taking ']' runs the set past a brace; the walk then reads the
    // group's bytes as literals.
    {"B,]y}z", "[A-]{x,]y}z", 0},
    {"By}z", "[A-]{x,]y}z", 1},
    {"A", "[AB-]{x,]y}", 0},
    {"Ax", "[AB-]{x,]y}", 1},
    {"By}", "[AB-]{x,]y}", 1},
    {"Bp}", "[A-]{x,]{p,q}}", 1},
    {"Bq}", "[A-]{x,]{p,q}}", 1},
    {"Bpx", "[A-]{x,]{p,q}x}", 0},
    {"Bpx}", "[A-]{x,]{p,q}x}", 1},
    // A set opened in an alternative that reads on after the group: only a
    // byte that takes the range reaches the ']' after the '}'.
    {"B", "{[A-],x}]", 1},
    {"B]", "{[A-],x}]", 0},
    {"a]", "{[A-],x}]", 0},
    {"x]", "{[A-],x}]", 1},
    // Nested groups and stars inside them.
    {"ac", "{*{a,*{a,b}}}c", 1},
    {"abc", "{*{a,*{a,b}}}c", 1},
    {"c", "{*{a,*{a,b}}}c", 0},
    {"xyzc", "*{a,b,c}", 1},
    {"aab", "{a,aa}{a,aa}b", 1},
    {"aaaab", "{a,aa}{a,aa}b", 1},
    {"aaaaab", "{a,aa}{a,aa}b", 0},
    // Groups whose scan is cut short by an unclosed set.
    {"ab", "a{b,[c}", -1},
    {"ab", "*{b,[c}", 1},
    {"ab", "{a,b}{[}", 1},
};

TEST(FastMatcher, TrickyCases) {
  for (const auto &c : tricky_cases) {
    SCOPED_TRACE(std::string(c.string) + " against " + c.pattern);
    EXPECT_EQ(fns_reference::fns_match(c.string, c.pattern), c.result) << "the case itself is wrong";
    EXPECT_EQ(fns::fns_match(c.string, c.pattern), c.result);
  }
}

}  // namespace

// Which walk build picks for a pattern. A plain or flat-groups form for a
// pattern that needs the general walk would give wrong answers, so the
// boundaries are what is checked here.
TEST(PatternForm, EachPatternGetsTheWalkItNeeds) {
  const struct {
    const char *pattern;
    fns::pattern_form form;
  } cases[] = {
      {"", fns::form_literal},
      {"Makefile", fns::form_literal},
      {"a]b},c", fns::form_literal},  // ']', '}' and ',' outside constructs are ordinary
      {"*.c", fns::form_plain},
      {"[Mm]akefile", fns::form_plain},
      {"[-a]x", fns::form_plain},   // a '-' first in the set never forms a range
      {"[a-z]?", fns::form_plain},
      {"[]", fns::form_plain},      // the empty set, never matching, but of fixed extent
      {"[a-]x", fns::form_general},  // the range may take the ']': extent depends on the byte
      {"a[", fns::form_general},     // unclosed set
      {"*.{c,h}", fns::form_flat_groups},
      {"{a,b}{c,d}{e,f}{g,h}{i,j}", fns::form_flat_groups},
      {"{a,b}{c,d}{e,f}{g,h}{i,j}{k,l}", fns::form_general},  // 64 spellings
      {"{,b}", fns::form_flat_groups},  // empty alternatives spell out exactly...
      {"foo{,.c}", fns::form_flat_groups},
      {"*.so{,.*}", fns::form_flat_groups},
      {"{a,}*", fns::form_flat_groups},
      {"*{a,*}", fns::form_flat_groups},
      {"a*{,}", fns::form_general},      // ...unless a spelling ends in a star a group follows
      {"foo*{,.c}", fns::form_general},
      {"*{}", fns::form_general},
      {"{a,{b,c}}", fns::form_general},  // nested
      {"{a,b", fns::form_general},       // unclosed
      {"{[a-],b}", fns::form_general},   // a set of variable extent inside
      {"{[,],b}", fns::form_flat_groups},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fns::classify_pattern(reinterpret_cast<const unsigned char *>(c.pattern)), c.form) << c.pattern;
}
