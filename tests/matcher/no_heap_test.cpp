// Matching names and patterns of up to 255 bytes each touches no heap, even on
// the patterns that make a backtracking matcher slow, and on the general
// path's rarer places (a range that runs a set across a brace).
#include <gtest/gtest.h>

#include <string>

#include "pattern/fns_match.h"
#include "tests/matcher/counting_malloc.h"

namespace {

std::string repeat(const std::string &piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

struct heap_case {
  std::string name;
  std::string pattern;
};

TEST(NoHeap, OrdinarySizesAllocateNothing) {
  const std::string a255(255, 'a');
  const heap_case cases[] = {
      {"main.c", "*.c"},
      {"widget.cpp", "*.{cc,cpp,cxx}"},
      {"Makefile", "[Mm]akefile"},
      {a255, repeat("*a", 127) + "b"},
      {a255, std::string(254, '*') + "b"},
      {a255, repeat("{a,aa}", 42) + "b"},
      {a255, repeat("*{a,b}", 42) + "c"},
      {a255, repeat("{*{a,*{a,b}}}", 19) + "c"},
      {a255, repeat("*[a-z]", 42) + "0"},
      {repeat("B}", 127), repeat("[A-]{x,]y}", 25)},
      {a255, repeat("{", 127) + repeat("}", 128)},
      {a255, repeat("{a,", 85)},
  };
  for (const auto &c : cases) {
    ASSERT_LE(c.name.size(), 255U);
    ASSERT_LE(c.pattern.size(), 255U);
    counting_malloc::start();
    const int result = fns::fns_match(c.name.c_str(), c.pattern.c_str());
    const long allocations = counting_malloc::stop();
    EXPECT_EQ(allocations, 0) << "pattern '" << c.pattern << "' (result " << result << ")";
  }
}

// The count itself works: a long pattern on the general path does allocate.
TEST(NoHeap, LongPatternsMayAllocate) {
  const std::string pattern = repeat("*{a,b}", 1000) + "c";
  counting_malloc::start();
  EXPECT_EQ(fns::fns_match("abc", pattern.c_str()), 0);
  EXPECT_GT(counting_malloc::stop(), 0);
}

}  // namespace
