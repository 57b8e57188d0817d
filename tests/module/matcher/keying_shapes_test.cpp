// The pattern shapes that the compiler's keying of texts depends on. Places
// whose texts are equal share one state; only positions where a walk can
// stand (outside every set, as the group scan reads them) are keyed, so an
// alternative that spells the bytes inside a set must not take that
// position's state. Each case is checked against the reference too, through
// fns_match and through build and match as an entry meets it.
#include <gtest/gtest.h>

#include <string>

#include "module/pattern/fns_match.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/reference/reference_match.h"
#include "tests/module/matcher/pattern_cases.h"

namespace {

const fns_test::pattern_case keying_cases[] = {
    // An alternative spelling the text inside a set (`{}]` in `[{}]`): no
    // name but the set's bytes and `]` matches.
    {"", "{[{}],{}]}", 0},
    {"x", "{[{}],{}]}", 0},
    {"zzz", "{[{}],{}]}", 0},
    {"]", "{[{}],{}]}", 1},
    {"{", "{[{}],{}]}", 1},
    {"{}", "{[{}],{}]}", 0},
    {"a.b", "*.{[{x}],{x}]}", 0},
    {"a.x]", "*.{[{x}],{x}]}", 1},
    {"a.}", "*.{[{x}],{x}]}", 1},
    {"foo", "*{[{c,h}],{c,h}]}", 0},
    {"xh]", "*{[{c,h}],{c,h}]}", 1},
    {"zz{", "*{[{c,h}],{c,h}]}", 1},
    // The same with the set second, and with commas inside it, which
    // separate nothing there.
    {"", "{{}],[{}]}", 0},
    {"]", "{{}],[{}]}", 1},
    {"}", "{{}],[{}]}", 1},
    {"", "{[{,}],{,}]}", 0},
    {",", "{[{,}],{,}]}", 1},
    {"]", "{[{,}],{,}]}", 1},
    {",", "{[,],x}", 1},
    {"x", "{[,],x}", 1},
    {"]", "{[,],x}", 0},
    // An alternative that is a whole set holding the other one's text.
    {"x", "{x,[{x}]}", 1},
    {"}", "{x,[{x}]}", 1},
    {"x]", "{x,[{x}]}", 0},
    {"", "{x,[{x}]}", 0},
    // A brace inside a set that is the alternative's end for the scan.
    {"}]}", "{[}],}]}", 1},
    {"]}", "{[}],}]}", 1},
    {"}", "{[}],}]}", 0},
    // Positions after an unclosed set: the group is unclosed.
    {"a", "{a,[{a}", -1},
    {"", "{a,[{a}", -1},
    // A set that a range stretches past the group's end, into text that a
    // later group's alternative also spells.
    {"x]", "{[x-],y}]{z,]}", 1},
    {"y]z", "{[x-],y}]{z,]}", 1},
    {"", "{[x-],y}]{z,]}", 0},
    // Own positions that spell one text share its state.
    {"b", "{ab,b}", 1},
    {"ab", "{ab,b}", 1},
    {"a", "{ab,b}", 0},
    {"ab", "{a*,a*}b", 1},
    {"a", "{a*,a*}b", 0},
};

TEST(KeyingShapes, AnswerAsTheRules) {
  for (const auto &c : keying_cases) {
    SCOPED_TRACE(std::string("'") + c.string + "' against '" + c.pattern + "'");
    EXPECT_EQ(fns_reference::fns_match(c.string, c.pattern), c.result) << "the case itself is wrong";
    EXPECT_EQ(fns::fns_match(c.string, c.pattern), c.result);
    const fns_test::compiled_block block{c.pattern};
    ASSERT_TRUE(block.built());
    EXPECT_EQ(block.match(c.string), c.result == 0 ? 1 : 0);
  }
}

}  // namespace
