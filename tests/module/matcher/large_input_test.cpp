// Inputs far beyond ordinary sizes: a 1 MiB name against ordinary patterns,
// 1 MiB patterns against ordinary names, and deep nesting. Each call runs on a
// thread with a small stack, so a recursion whose depth grows with the input
// would crash the test instead of passing on a roomy main-thread stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "module/pattern/fns_match.h"

namespace {

#ifdef FNS_SANITIZED
constexpr std::size_t small_stack = 1024 * 1024;  // sanitizers grow every frame
#else
constexpr std::size_t small_stack = 64 * 1024;
#endif

struct call {
  const std::string *name;
  const std::string *pattern;
  int result;
};

void *run_call(void *argument) {
  auto *c = static_cast<call *>(argument);
  c->result = fns::fns_match(c->name->c_str(), c->pattern->c_str());
  return nullptr;
}

// fns_match on a thread whose stack is small_stack bytes.
int match_on_small_stack(const std::string &name, const std::string &pattern) {
  call c{&name, &pattern, -99};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, small_stack);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, run_call, &c);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    ADD_FAILURE() << "pthread_create failed";
    return -99;
  }
  pthread_join(thread, nullptr);
  return c.result;
}

std::string repeat(const std::string &piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

struct large_case {
  const char *what;
  std::string name;
  std::string pattern;
  int result;
};

constexpr std::size_t mib = 1024 * 1024;

TEST(LargeInputs, ExactAnswersOnASmallStack) {
  const std::string xs(mib, 'x');
  const std::string as(mib, 'a');
  const large_case cases[] = {
      {"long name, suffix", xs + ".c", "*.c", 1},
      {"long name, suffix missing", xs, "*.c", 0},
      {"long name, group suffix", xs + ".cpp", "*.{cc,cpp,cxx}", 1},
      {"long name, many stars", as, "*a*a*a*a*a*a*a*b", 0},
      {"long name, many stars, found", as + "b", "*a*a*a*a*a*a*a*b", 1},
      {"long name, groups after stars", as, "*{a,b}*{a,b}*{a,b}c", 0},
      {"long name, bracket sets", as + "0", "*[a-z]*[a-z]*[a-z]0", 1},
      {"long name, literal", xs, xs, 1},
      {"long name, one byte off", xs + "y", xs + "z", 0},
      {"100,000 stars", "ab", std::string(100000, '*') + "b", 1},
      {"100,000 stars, no room", "", std::string(100000, '*') + "b", 0},
      {"50,000 groups", repeat("ab", 25000), repeat("{a,b}", 50000), 1},
      {"50,000 groups, name too short", "ab", repeat("{a,b}", 50000), 0},
      {"stars and groups", "abc", repeat("*{a,b}", 100000) + "c", 0},
      {"nested 100,000 deep", "a", repeat("{", 100000) + "a" + repeat("}", 100000), 1},
      {"nested, unclosed", "a", repeat("{", 100000) + "a", -1},
      {"unclosed set at the end", "a", repeat("{a,b}", 100000) + "[", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(match_on_small_stack(c.name, c.pattern), c.result) << c.what;
}

}  // namespace
