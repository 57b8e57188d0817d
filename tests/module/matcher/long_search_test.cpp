// Every pattern up to 10 bytes over the bytes that shape groups and sets,
// against short names, compared with the reference. The structures that
// matter to the compiler are sets that hold braces and commas inside groups,
// empty groups and alternatives, sibling alternatives that share text, and
// sets that a range stretches over a brace; each alphabet below reaches the
// longest patterns that finish in reasonable time on two cores.
//
// Each pattern is compiled once into its automaton and walked for every name
// (which gives 1, 0 or -1 exactly, for every form of pattern); a pattern of
// another form is also asked through fns_match, which walks it as its form
// says. One test per prefix of the pattern, so that ctest spreads them over
// cores. Labelled slow: CI's test suite runs it in full, the quick run and
// the emulated and sanitized runs leave it out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "module/pattern/compiled_pattern.h"
#include "module/pattern/fns_match.h"
#include "module/pattern/pattern_compiler.h"
#include "module/pattern/pattern_form.h"
#include "tests/reference/reference_match.h"

namespace {

struct sweep {
  const char *label;
  std::string_view alphabet;
  std::size_t longest;
  std::size_t prefix;  // bytes of the pattern fixed by each shard
};

// Braces, commas and sets alone (what found the keying fault), then with a
// letter and a range's '-', then with stars and '?' at shorter lengths.
constexpr sweep sweeps[] = {
    {"braces_sets", "{}[],", 10, 2},
    {"with_letter_range", "{}[],x-", 9, 2},
    {"with_wildcards", "{}[],x-*?", 7, 1},
};

// The names: empty, each byte of the alphabets alone, and a few pairs that
// only a set or a group's literal bytes take.
const std::vector<std::string> &names() {
  static const std::vector<std::string> all = {"",   "x",  "]",  "[",   "{",   "}",   ",",    "-",  "zzz",
                                               "{}", "x]", "]x", "{x}", "xx",  "]]",  "x}",   ",x", "-]"};
  return all;
}

int compiled_answer(const fns::compiled_pattern &program, const std::string &name) {
  return fns::automaton_walk(program, reinterpret_cast<const unsigned char *>(name.c_str()));
}

struct shard {
  std::size_t sweep;
  std::string prefix;
};

class LongSearch : public testing::TestWithParam<shard> {};

TEST_P(LongSearch, EveryPatternAgainstTheReference) {
  const sweep &s = sweeps[GetParam().sweep];
  std::string pattern = GetParam().prefix;
  long compared = 0;
  int failures = 0;
  std::vector<uint32_t> program;
  auto disagree = [&](const char *how, const std::string &name, int got, int expected) {
    if (++failures <= 10)
      ADD_FAILURE() << how << ": '" << name << "' against '" << pattern << "': module " << got << ", reference "
                    << expected;
  };
  auto check = [&] {
    const auto *text = reinterpret_cast<const unsigned char *>(pattern.c_str());
    fns::pattern_compiler compiler;
    ASSERT_EQ(compiler.compile(text, pattern.size(), SIZE_MAX), fns::pattern_compiler::compiled) << pattern;
    program.assign((compiler.size() + 3) / 4, 0);
    compiler.write(program.data());
    const auto &compiled = *reinterpret_cast<const fns::compiled_pattern *>(program.data());
    const bool other_form = fns::classify_pattern(text) != fns::form_general;
    for (const std::string &name : names()) {
      const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str());
      const int got = compiled_answer(compiled, name);
      if (got != expected) disagree("compiled", name, got, expected);
      if (other_form) {
        const int walked = fns::fns_match(name.c_str(), pattern.c_str());
        if (walked != expected) disagree("fns_match", name, walked, expected);
      }
      ++compared;
    }
  };
  // Depth first over the patterns that extend the prefix; the shard of the
  // empty prefix takes only the patterns shorter than the others' prefix.
  const std::size_t longest = pattern.empty() ? s.prefix - 1 : s.longest;
  auto extend = [&](auto &self) -> void {
    check();
    if (failures > 10 || pattern.size() == longest) return;
    for (char c : s.alphabet) {
      pattern.push_back(c);
      self(self);
      pattern.pop_back();
    }
  };
  extend(extend);
  EXPECT_EQ(failures, 0) << "of " << compared << " pairs";
}

std::vector<shard> shards() {
  std::vector<shard> out;
  for (std::size_t k = 0; k < std::size(sweeps); ++k) {
    out.push_back(shard{k, ""});
    std::vector<std::string> prefixes{""};
    for (std::size_t depth = 0; depth < sweeps[k].prefix; ++depth) {
      std::vector<std::string> longer;
      for (const std::string &p : prefixes)
        for (char c : sweeps[k].alphabet) longer.push_back(p + c);
      prefixes = std::move(longer);
    }
    for (std::string &p : prefixes) out.push_back(shard{k, std::move(p)});
  }
  return out;
}

// Test names may hold only letters, digits and '_'.
std::string shard_name(const testing::TestParamInfo<shard> &info) {
  static constexpr std::string_view symbols = "{}[],x-*?";
  static constexpr const char *words[] = {"brace", "unbrace", "open", "close", "comma",
                                          "x",     "dash",    "star", "question"};
  std::string out = sweeps[info.param.sweep].label;
  if (info.param.prefix.empty()) return out + "_shorter";
  for (char c : info.param.prefix) out += std::string("_") + words[symbols.find(c)];
  return out;
}

INSTANTIATE_TEST_SUITE_P(Shards, LongSearch, testing::ValuesIn(shards()), shard_name);

}  // namespace
