// The general walk takes the states a star keeps alive once, when first met,
// and afterwards only those that consume (by the byte's list, sets by a list
// of their own). These cases lean on what that must keep: a star does not
// try the empty rest at the name's end, a lasting '?' passes its next on
// only before the end, a lasting byte or set must still be taken at every
// later byte, and a state first alive for a while may become lasting later.
// Each is checked against the reference, through fns_match and through
// build and match as an entry meets it.
#include <gtest/gtest.h>

#include <string>

#include "module/pattern/fns_match.h"
#include "module/pattern/pattern_form.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/module/matcher/pattern_cases.h"
#include "tests/reference/reference_match.h"

namespace {

const fns_test::pattern_case lasting_cases[] = {
    // A star, then a group at the text's end.
    {"", "{*{a,b}}", 0},
    {"a", "{*{a,b}}", 1},
    {"xa", "{*{a,b}}", 1},
    {"ab", "{*{a,b}}", 1},
    // The empty rest at the name's end is never tried, nor the group after it.
    {"a", "a*{{x},}", 0},
    {"ab", "a*{{x},}", 0},
    {"ax", "a*{{x},}", 1},
    {"a", "?*{,x}", 0},
    {"ax", "?*{,x}", 1},
    {"", "*{?,}", 0},
    {"a", "*{?,}", 1},
    // A lasting '?': its next is alive one byte on, up to the end.
    {"", "{*?{a,}}", 0},
    {"a", "{*?{a,}}", 1},
    {"abc", "{*?{a,}}", 1},
    // Lasting bytes, looked at again at every later byte.
    {"ab", "{*a{b,c}}", 1},
    {"xxac", "{*a{b,c}}", 1},
    {"a", "{*a{b,c}}", 0},
    {"abd", "{*a{b,c}}", 0},
    {"aab", "{*a{b,c}}", 1},
    {"xaxaxab", "{*a{b,c}}", 1},
    {"xaxaxa", "{*a{b,c}}", 0},
    // Lasting sets whose end depends on the byte.
    {"bx", "*{[b-]x,q}", 1},
    {"b]x", "*{[b-]x,q}", 1},
    {"aaab]x", "*{[b-]x,q}", 1},
    {"aq", "*{[b-]x,q}", 1},
    {"a", "{*[a-]}", 1},
    {"]", "{*[a-]}", 0},
    {"b]", "{*[a-]}", 1},
    {"zzz]", "{*[a-]}", 1},
    // Under a star, an unclosed group counts as a match, not at the start.
    {"", "*{a,{b}", 0},
    {"x", "*{a,{b}", 1},
    // A star that ends its text, reached through a lasting group.
    {"", "{*{a,*}}", 0},
    {"x", "{*{a,*}}", 1},
    // States alive for a while before a star makes them lasting.
    {"ab", "{{a},*}{b,*c}", 1},
    {"xc", "{{a},*}{b,*c}", 1},
    {"a", "{{a},*}{b,*c}", 0},
    {"abc", "{{a},*}{b,*c}", 1},
    {"abd", "{{a},*}{b,*c}", 0},
};

TEST(LastingStates, AnswerAsTheRules) {
  for (const auto &c : lasting_cases) {
    SCOPED_TRACE(std::string("'") + c.string + "' against '" + c.pattern + "'");
    EXPECT_EQ(fns::classify_pattern(reinterpret_cast<const unsigned char *>(c.pattern)), fns::form_general)
        << "the case does not reach the general walk";
    EXPECT_EQ(fns_reference::fns_match(c.string, c.pattern), c.result) << "the case itself is wrong";
    EXPECT_EQ(fns::fns_match(c.string, c.pattern), c.result);
    const fns_test::compiled_block block{c.pattern};
    ASSERT_TRUE(block.built());
    EXPECT_EQ(block.match(c.string), c.result == 0 ? 1 : 0);
  }
}

}  // namespace
