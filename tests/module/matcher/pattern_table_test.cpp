// The matcher against the table of pattern cases, and brace groups called
// directly.
#include <gtest/gtest.h>

#include <string>

#include "module/pattern/fns_match.h"
#include "tests/module/matcher/pattern_cases.h"

namespace {

std::string shown(const char *text) {
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
    if (*p >= 0x20 && *p < 0x7f) {
      out += static_cast<char>(*p);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", *p);
      out += hex;
    }
  }
  return "'" + out + "'";
}

TEST(FnsMatch, PatternTable) {
  for (const auto &c : fns_test::pattern_cases) {
    SCOPED_TRACE(shown(c.string) + " against " + shown(c.pattern));
    EXPECT_EQ(fns::fns_match(c.string, c.pattern), c.result);
  }
}

TEST(FnsMatch, LeavesPatternAndStringUnchanged) {
  for (const auto &c : fns_test::pattern_cases) {
    std::string pattern = c.pattern;
    std::string string = c.string;
    fns::fns_match(string.c_str(), pattern.c_str());
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(string, c.string);
  }
}

struct brace_case {
  const char *string;
  const char *group;  // positioned at its '{'
  int result;
};

// execbrc gets the pattern from its '{' and the string from where the group
// must match.
const brace_case brace_cases[] = {
    {"abc", "{abc,def}", 1},
    {"def", "{abc,def}", 1},
    {"xyz", "{abc,def}", 0},
    {"c", "{b,{c,x}}", 1},
    {"bc", "{b,{c,x}}c", 1},
    {"xc", "{b,{c,x}}c", 1},
    {"xxc", "{b,{c,x}}c", 0},
    {"abc", "{a", -1},
    {"abc", "{a,b", -1},
    {"abc", "{[}", -1},
    {"abc", "{}abc", 1},
    {"abc", "{}ab", 0},
    {",x", "{[,]x,y}", 1},
    {"x", "{[,]x,y}", 0},
    {"ax", "{a,b}[x", 1},
    {"q", "{a,b}[x", 0},
    {"b", "{a,[b}", -1},   // the set runs past the brace: no closing '}'
    {"}", "{[]}]}", 0},    // '[]' is a whole set: the group closes at the first '}'
    {"x", "{[]x,x}", 1},
    {"b", "{a,b}}", 0},    // the second '}' is an ordinary byte of the rest
    {"b}", "{a,b}}", 1},
};

TEST(Execbrc, GroupTable) {
  for (const auto &c : brace_cases) {
    SCOPED_TRACE(shown(c.string) + " against " + shown(c.group));
    EXPECT_EQ(fns::execbrc(c.group, c.string), c.result);
  }
}

TEST(Execbrc, AlternativesLongerThanAnyFixedBuffer) {
  // Candidates of every size around common buffer sizes must all be tried.
  for (std::size_t size : {200u, 255u, 256u, 511u, 512u, 513u, 1024u, 5000u}) {
    SCOPED_TRACE(size);
    const std::string long_alt(size, 'a');
    const std::string pattern = "x{b," + long_alt + "}" + std::string(size, 'c');
    const std::string yes = "x" + long_alt + std::string(size, 'c');
    const std::string no = "x" + long_alt + std::string(size - 1, 'c') + "d";
    EXPECT_EQ(fns::fns_match(yes.c_str(), pattern.c_str()), 1);
    EXPECT_EQ(fns::fns_match(no.c_str(), pattern.c_str()), 0);
    EXPECT_EQ(fns::fns_match(("xb" + std::string(size, 'c')).c_str(), pattern.c_str()), 1);
  }
}

TEST(FnsMatch, LongNamesWithStars) {
  const std::string name = std::string(3000, 'a') + ".c";
  EXPECT_EQ(fns::fns_match(name.c_str(), "*.c"), 1);
  EXPECT_EQ(fns::fns_match(name.c_str(), "*.{c,h}"), 1);
  EXPECT_EQ(fns::fns_match(name.c_str(), "*.h"), 0);
  EXPECT_EQ(fns::fns_match(name.c_str(), "a*a.c"), 1);
}

}  // namespace
