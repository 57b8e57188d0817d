// Sets whose end depends on the byte and that read on into other sets'
// text share their outcome tables (module/pattern/outcome_trees.h): a set's
// table keeps the entries of the table it goes on with wherever all their
// bytes go on, and only the bytes where the two differ get nodes of their
// own. A fault there answers for a byte what another set's reading gives,
// so every case is a chain of such sets checked against the reference on
// every short name over the bytes the pattern tells apart, through
// fns_match and through build and match as an entry meets it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "module/pattern/compiled_pattern.h"
#include "module/pattern/fns_match.h"
#include "module/pattern/pattern_compiler.h"
#include "tests/module/matcher/compiled_block.h"
#include "tests/reference/reference_match.h"

namespace {

// Sets that a range stretches over the next ones, each closing at the
// first `x-]` whose x is above the byte: with x rising (from `first` to 255,
// then from `first` again), each set tells the bytes of all those after it
// apart.
std::string rising_chain(std::size_t sets, int first, int step) {
  std::string out;
  int x = first;
  for (std::size_t k = 0; k < sets; ++k) {
    for (;;) {
      if (x > 255) x = first;
      if (std::string_view{"[]{}*?-,"}.find(static_cast<char>(x)) == std::string_view::npos) break;
      x += step;
    }
    out.append("[\x01-]").append(1, static_cast<char>(x)).append("-]");
    x += step;
  }
  return out;
}

// The bytes that can answer differently: those of the pattern, their
// neighbours, and the ends of the byte range.
std::vector<char> telling_bytes(const std::string &pattern) {
  bool wanted[256] = {};
  wanted[1] = wanted[255] = true;
  for (const char c : pattern) {
    const auto b = static_cast<unsigned char>(c);
    wanted[b] = true;
    if (b > 1) wanted[b - 1] = true;
    if (b < 255) wanted[b + 1] = true;
  }
  std::vector<char> out;
  for (int b = 1; b < 256; ++b)
    if (wanted[b]) out.push_back(static_cast<char>(b));
  return out;
}

// Whether the compiled form keeps some set as a shared table: the cases
// below are meant to reach that form, not only runs or bitmaps.
bool keeps_a_shared_table(const std::string &pattern) {
  fns::pattern_compiler compiler;
  const auto *text = reinterpret_cast<const unsigned char *>(pattern.c_str());
  if (compiler.compile(text, pattern.size(), fns::extra_state_budget) != fns::pattern_compiler::compiled) return false;
  std::vector<uint32_t> words((compiler.size() + 3) / 4);
  compiler.write(words.data());
  const auto *program = reinterpret_cast<const fns::compiled_pattern *>(words.data());
  for (uint32_t i = 0; i < program->state_count; ++i)
    if (program->states()[i].kind == fns::state_set_tree) return true;
  return false;
}

// Every name of one byte, and of two whose first byte is one of `firsts`
// (the second any telling byte), against the reference.
void expect_reference_answers(const std::string &pattern, std::size_t firsts = 64) {
  const fns_test::compiled_block block{pattern};
  ASSERT_TRUE(block.built()) << pattern;
  const std::vector<char> bytes = telling_bytes(pattern);
  std::vector<std::string> names{""};
  for (const char a : bytes) names.emplace_back(1, a);
  for (std::size_t i = 0; i < bytes.size(); i += 1 + bytes.size() / firsts)
    for (const char b : bytes) names.push_back(std::string{bytes[i], b});
  int wrong = 0;
  for (const std::string &name : names) {
    const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str());
    const int got = fns::fns_match(name.c_str(), pattern.c_str());
    const int32_t applies = block.match(name);
    if ((got != expected || applies != (expected == 0 ? 1 : 0)) && ++wrong <= 5)
      ADD_FAILURE() << "pattern " << testing::PrintToString(pattern) << " name " << testing::PrintToString(name)
                    << ": reference " << expected << ", fns_match " << got << ", match " << applies;
  }
}

TEST(SharedTables, RisingChainsAnswerAsTheReference) {
  for (const std::size_t sets : {9U, 20U, 60U}) {
    for (const int first : {int{'^'}, int{'a'}, 0x90}) {
      const std::string pattern = rising_chain(sets, first, 1);
      EXPECT_TRUE(keeps_a_shared_table(pattern)) << pattern;
      expect_reference_answers(pattern);
    }
  }
  // Every third byte, so that the ends of one run of four bytes differ, and
  // a chain that wraps so that the highest bytes read to the pattern's end
  // and find it unclosed.
  expect_reference_answers(rising_chain(40, '^', 3));
  expect_reference_answers(rising_chain(30, 0xE0, 1) + "[\x01-]");
}

// Members before the point where the chain goes on take bytes that go on
// (`\x7f` below, and ranges up to `~`), so a shared entry must not lose the
// hits made before it; the chains here also go on through a group's end
// and out of several alternatives into the same text.
TEST(SharedTables, HitsBeforeTheSharedPartAndChainsThroughGroups) {
  const std::string chain = rising_chain(24, 'a', 2);
  const std::string patterns[] = {
      std::string("[\x7f\x01-~-]") + chain,
      std::string("[\x01-~\x90-]") + chain,
      std::string("[b\x01-]") + chain + "x",
      std::string("{[\x01-]") + chain + ",[\x02-]" + chain + "}q",
      std::string("{a,[\x01-]c-]}") + chain,
      std::string("*[\x01-]") + chain,
      std::string("?{[\x01-],[c-]}") + chain + "[\x01-]",
  };
  for (const std::string &pattern : patterns) expect_reference_answers(pattern);
}

// Chains of random stretched sets and ranges over a small alphabet, each
// against the reference.
TEST(SharedTables, RandomChainsAnswerAsTheReference) {
  std::mt19937 random(17);
  const std::string pieces[] = {"[\x01-]", "-]", "]", "[", "-", "[a-]", "{", ",", "}", "*"};
  const std::string letters = "ab^_`az~\x7f\x80\xfe";
  int with_tables = 0;
  for (int round = 0; round < 300; ++round) {
    std::string pattern;
    const std::size_t length = 8 + random() % 40;
    while (pattern.size() < length) {
      if (random() % 2 == 0) pattern += pieces[random() % std::size(pieces)];
      else pattern += letters[random() % letters.size()];
    }
    const fns_test::compiled_block block{pattern};
    if (!block.built()) continue;  // past the budget: refused, and nothing to compare
    with_tables += keeps_a_shared_table(pattern) ? 1 : 0;
    expect_reference_answers(pattern, 16);
  }
  EXPECT_GT(with_tables, 0);
}

// What sharing saves: a chain's block grows by a few nodes a set, where one
// run list a set would grow with the chain (60 bytes a pattern byte before).
TEST(SharedTables, AChainsBlockGrowsLinearly) {
  for (const std::size_t sets : {2000U, 8000U}) {
    const std::string pattern = rising_chain(sets, '^', 1);
    const fns_test::compiled_block block{pattern};
    ASSERT_TRUE(block.built());
    ASSERT_TRUE(keeps_a_shared_table(pattern));
    EXPECT_LE(static_cast<std::size_t>(block.length()), 24 * pattern.size() + 16384) << sets;
  }
}

}  // namespace
