// What build's bounds claim for patterns with brace groups (the argument is
// in module/pattern/fns_match.h): the compiled form of a pattern of m bytes
// has at most m + 1 + K states, at most A + K edges (A the alternatives, each
// ended by its own ',' or '}'), at most 15·m + W table nodes and m + 1 + W end
// codes (W the work budget), and takes at most compiled_bytes_bound(m) bytes.
// Checked on the families built to make build or the walk costly, nested
// groups among them, and on random patterns of every construct's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module/pattern/compiled_pattern.h"
#include "module/pattern/pattern_compiler.h"
#include "tests/module/matcher/adversarial_patterns.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/module/matcher/random_inputs.h"
#include "tests/reference/reference_match.h"

namespace {

using fns_test::rep;

struct compiled {
  fns::pattern_compiler::outcome outcome;
  fns::pattern_compiler::parts parts;
  std::size_t size;
  std::size_t extra_work;
};

compiled compile(const std::string &pattern) {
  fns::pattern_compiler compiler;
  const auto *text = reinterpret_cast<const unsigned char *>(pattern.c_str());
  const auto outcome = compiler.compile(text, pattern.size(), fns::extra_state_budget);
  if (outcome != fns::pattern_compiler::compiled) return {outcome, {}, 0, compiler.extra_work()};
  return {outcome, compiler.compiled_parts(), compiler.size(), compiler.extra_work()};
}

// Every bound the argument names, for an accepted pattern.
void expect_within_bounds(const std::string &pattern, const compiled &c) {
  const std::size_t m = pattern.size();
  const std::size_t k = fns::extra_state_budget;
  const std::size_t w = fns::extra_work_budget(m);
  std::size_t alternatives = 0;
  for (const char b : pattern) alternatives += b == ',' || b == '}' ? 1 : 0;
  const std::string shown = m <= 80 ? pattern : pattern.substr(0, 80) + "... (" + std::to_string(m) + " bytes)";
  EXPECT_LE(c.parts.states, m + 1 + k) << shown;
  EXPECT_LE(c.parts.edges, alternatives + k) << shown;
  EXPECT_LE(c.parts.table_nodes, 15 * m + w) << shown;
  EXPECT_LE(c.parts.end_codes, m + 1 + w) << shown;
  EXPECT_LE(c.size, fns::compiled_bytes_bound(m)) << shown;
}

// Sets that a range stretches over the next ones, each closing at the first
// `x-]` whose x is above the byte: their outcomes are shared tables.
std::string rising_chain(std::size_t sets) {
  std::string bytes;
  for (int b = '^'; b < 256; ++b)
    if (std::string_view{"[]{}*?-,"}.find(static_cast<char>(b)) == std::string_view::npos) bytes += static_cast<char>(b);
  std::string out;
  for (std::size_t k = 0; k < sets; ++k) out.append("[\x01-]").append(1, bytes[k % bytes.size()]).append("-]");
  return out;
}

// Groups nested `depth` deep, each level opened by `open`, `middle` inside.
std::string nested(std::size_t depth, const std::string &open, const std::string &middle) {
  return rep(open, depth).append(middle).append(depth, '}');
}

// Two alternatives that spell one long text, after a set that jumps into a
// group (so that texts are keyed): every position of the second has the
// first's text.
std::string equal_alternatives(std::size_t length) {
  return std::string("[a-]{x]y}{").append(length, 'y').append(",").append(length, 'y').append("}");
}

// The same with each alternative a deep nest of one-alternative groups,
// whose texts, read on from a '{', spell the nest byte by byte.
std::string equal_nests(std::size_t depth) {
  const std::string nest = std::string(depth, '{').append("y").append(depth, '}');
  return std::string("[a-]{x]y}{").append(nest).append(",").append(nest).append("}");
}

TEST(BuildBounds, GroupFamiliesStayWithinTheBounds) {
  const std::string deep_star = std::string("*").append(rep("{,?}[ab-]{[b]", 7)).append(rep("*{?,}", 30)).append("x").append(7, '}');
  const std::string optional = std::string("*").append(rep("{,?}[ab-]{[b]", 10)).append(rep("{?,}", 28)).append("x").append(10, '}');
  const std::vector<std::string> families = {
      fns_test::family_a(18), fns_test::family_a_star(15), fns_test::family_m(7), fns_test::family_c(240),
      fns_test::family_c(20000), fns_test::family_s(240), fns_test::family_s(20000), deep_star, optional,
      equal_alternatives(100), equal_alternatives(20000), equal_nests(40),
      nested(4000, "{a,", "b"), nested(4000, "{[ab-]x,", "y"), nested(4000, "{x[ab-],", "y"),
      nested(4000, "*{[a-]]", "y"), rep("*{a,b}{*{a,c},d}", 4000).append("e"),
      // Sets kept as shared tables inside groups, side by side and nested.
      rep(std::string("{").append(rising_chain(40)).append(",x}"), 60), rep("{[\x01-]a-],[\x01-]b-]}", 1000),
      rep("{x[\x01-]", 400).append("y-]").append(400, '}'),
      rep(std::string("{").append(rising_chain(3)).append("a,"), 500).append("y").append(500, '}').append(rising_chain(30)),
  };
  for (const std::string &pattern : families) {
    const compiled c = compile(pattern);
    ASSERT_EQ(c.outcome, fns::pattern_compiler::compiled) << pattern.substr(0, 80);
    expect_within_bounds(pattern, c);
  }
}

TEST(BuildBounds, RandomGroupPatternsStayWithinTheBounds) {
  fns_test::random_inputs inputs(1717);
  for (int i = 0; i < 20000; ++i) {
    const std::string pattern = inputs.pattern(i % 4 == 0 ? 255 : 40);
    const compiled c = compile(pattern);
    if (c.outcome == fns::pattern_compiler::refused) continue;
    ASSERT_EQ(c.outcome, fns::pattern_compiler::compiled) << pattern;
    expect_within_bounds(pattern, c);
  }
}

// Positions that spell one text are found equal in a few steps each: the
// work off the pattern's own places stays below its length, where comparing
// each pair to the end would take the square of it.
TEST(BuildBounds, EqualAlternativesAreComparedInLinearWork) {
  for (const std::size_t length : {1000U, 32000U}) {
    const std::string pattern = equal_alternatives(length);
    const compiled c = compile(pattern);
    ASSERT_EQ(c.outcome, fns::pattern_compiler::compiled) << length;
    EXPECT_LE(c.extra_work, pattern.size()) << length;
  }
}

// Work whose cost grows faster than the pattern is refused once past the
// budget, and only when a set that a range stretches meets a group: without
// the range, or without the set's jump, the same nests are accepted.
TEST(BuildBounds, WorkPastTheBudgetIsRefusedOnlyWithAStretchedSet) {
  const std::string heavy = equal_nests(2000);
  EXPECT_EQ(compile(heavy).outcome, fns::pattern_compiler::refused);
  EXPECT_FALSE(fns_test::compiled_block{heavy}.built());
  std::string no_range = heavy;
  no_range[2] = 'q';
  EXPECT_EQ(compile(no_range).outcome, fns::pattern_compiler::compiled);
  // Below the budget the same shape is accepted and answers as the rules do.
  const std::string light = equal_nests(3);
  const fns_test::compiled_block block{light};
  ASSERT_TRUE(block.built());
  for (const std::string name : {"ay", "ax]y", "y", "]y", "by", "ayy", "-y", "a"}) {
    const int expected = fns_reference::fns_match(name.c_str(), light.c_str()) == 0 ? 1 : 0;
    EXPECT_EQ(block.match(name), expected) << "'" << name << "' against '" << light << "'";
  }
}

}  // namespace
