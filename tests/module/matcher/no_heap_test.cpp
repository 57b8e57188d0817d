// match, on a block that build made, touches no heap for names and patterns
// of up to 255 bytes each, whatever the pattern: the adversarial families
// included, and the general path's places off the pattern's own positions
// (a range that runs a set across a brace). The call's stack stays within
// 8 KiB, measured by painting a stack of our own.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/module/matcher/adversarial_patterns.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/module/matcher/counting_malloc.h"

namespace {

using fns_test::compiled_block;
using fns_test::name_of;
using fns_test::rep;

struct heap_case {
  std::string name;
  std::string pattern;
};

std::vector<heap_case> ordinary_sizes() {
  const std::string a255(255, 'a');
  const std::string ab255 = name_of("ab", 255);
  const std::string h_brace = name_of("h", 100).append("{").append(154, 'h');
  const std::string b_then_a = std::string("b").append(254, 'a');
  return {
      {"main.c", "*.c"},
      {"widget.cpp", "*.{cc,cpp,cxx}"},
      {"Makefile", "[Mm]akefile"},
      {a255, rep("*a", 127) + "b"},
      {a255, std::string(254, '*') + "b"},
      {a255, rep("{a,aa}", 42) + "b"},
      {ab255, rep("*{a,b}", 42) + "c"},
      {ab255, rep("{*{a,*{a,b}}}", 19) + "c"},
      {a255, rep("*[a-z]", 42) + "0"},
      {rep("B}", 127), rep("[A-]{x,]y}", 25)},
      {a255, rep("{", 127) + rep("}", 128)},
      {a255, rep("{a,", 85)},
      {ab255, fns_test::family_a(18)},
      {ab255, fns_test::family_m(7)},
      {ab255, fns_test::family_a_star(15)},
      {h_brace, fns_test::family_b(42)},
      {b_then_a, fns_test::family_c(240)},
      {b_then_a, fns_test::family_s(240)},
      {ab255, fns_test::family_d(233)},
      {a255, fns_test::family_e(253)},
  };
}

TEST(NoHeap, MatchOnOrdinarySizesAllocatesNothing) {
  for (const heap_case &c : ordinary_sizes()) {
    ASSERT_LE(c.name.size(), 255U);
    ASSERT_LE(c.pattern.size(), 255U);
    const compiled_block block{c.pattern};
    ASSERT_TRUE(block.built()) << c.pattern;
    counting_malloc::start();
    const int32_t result = block.match(c.name);
    const long allocations = counting_malloc::stop();
    EXPECT_EQ(allocations, 0) << "pattern '" << c.pattern << "' (result " << result << ")";
  }
}

// The count itself works: a long pattern with many states does allocate.
TEST(NoHeap, LongPatternsMayAllocate) {
  const compiled_block block{rep("*{a,b}", 1000) + "c"};
  ASSERT_TRUE(block.built());
  counting_malloc::start();
  EXPECT_EQ(block.match("abc"), 1);
  EXPECT_GT(counting_malloc::stop(), 0);
}

// Painting: fill a stack of our own with a byte, run one call on it, and see
// how deep the call wrote. The stack grows down, so the untouched paint
// stays at the low end.
constexpr std::size_t painted_size = 256 * 1024;
constexpr unsigned char paint = 0xA5;

struct painted_call {
  const compiled_block *block;  // null: the thread does nothing
  const std::string *name;
  int32_t result;
};

void *run_painted(void *argument) {
  auto *call = static_cast<painted_call *>(argument);
  if (call->block != nullptr) call->result = call->block->match(*call->name);
  return nullptr;
}

// The bytes of a painted stack that a thread running `call` wrote.
std::size_t stack_used(painted_call call) {
  std::vector<unsigned char> stack(painted_size, paint);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack.data(), stack.size());
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, run_painted, &call) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return SIZE_MAX;
  pthread_join(thread, nullptr);
  std::size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == paint) ++untouched;
  return stack.size() - untouched;
}

// What the thread itself takes (its control block and thread-local storage
// sit in the stack given to it) is measured by a thread that does nothing,
// and is not the call's. Each call is made once beforehand, so that the
// dynamic linker's first binding of a C library function is not counted.
TEST(Stack, MatchStaysWithinEightKiB) {
  std::vector<heap_case> cases = ordinary_sizes();
  cases.push_back({name_of("ab", 1 << 16), rep("*{a,b}", 300) + "c"});
  cases.push_back({std::string(1 << 16, 'a'), "*a*b*c*d"});
  const std::size_t thread_itself = stack_used(painted_call{nullptr, nullptr, 0});
  ASSERT_NE(thread_itself, SIZE_MAX);
  std::size_t largest = 0;
  for (const heap_case &c : cases) {
    const compiled_block block{c.pattern};
    ASSERT_TRUE(block.built()) << c.pattern;
    block.match(c.name);
    const std::size_t used = stack_used(painted_call{&block, &c.name, 0});
    ASSERT_NE(used, SIZE_MAX);
    const std::size_t by_call = used > thread_itself ? used - thread_itself : 0;
    EXPECT_LE(by_call, 8U * 1024) << "pattern '" << c.pattern.substr(0, 60) << "'";
    if (by_call > largest) largest = by_call;
  }
  RecordProperty("largest_stack_bytes", static_cast<int>(largest));
}

}  // namespace
