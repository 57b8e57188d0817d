// The name test as match runs it, after build has sorted the pattern and
// worked out its filters and spellings, against the reference matcher on the
// bare pattern: a filter that turned away a name the pattern matches, or a
// spelling that let one through, shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/host/namespace.h"
#include "module/manager/operations.h"
#include "tests/module/matcher/random_inputs.h"
#include "tests/module/matcher/refused_by_build.h"
#include "tests/reference/reference_match.h"

namespace {

// build then match with a count of 1: 0 when the entry applies by name.
int32_t name_test(host::Namespace &ns, const std::string &pattern, const std::string &name) {
  host::Entry &entry = ns.add_entry("entry");
  ns.set(entry, "FNS_FILENAME", pattern);
  void *block = nullptr;
  int32_t length = 0;
  if (fns::build(&ns, &entry, &block, &length) != 0) return -99;
  void *argv[3] = {const_cast<char *>(name.c_str()), nullptr, nullptr};
  int result = 0;
  void *slot = nullptr;
  const int32_t applies = fns::match(1, argv, nullptr, block, &result, &slot);
  std::free(block);
  return applies;
}

TEST(EntryDifferential, NameTestAgreesWithTheReference) {
  fns_test::random_inputs random{4242};
  int failures = 0;
  for (int n = 0; n < 30000 && failures < 5; ++n) {
    host::Namespace ns{host::files_attributes()};
    const std::string pattern = random.pattern(14);
    for (const std::string &name : {random.name(10), random.name_like(pattern), random.name_like(pattern)}) {
      // A path: only the part after the last '/' is the name tested.
      const std::string path = (n % 3 == 0) ? "dir/" + name : name;
      const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str()) == 0 ? 1 : 0;
      const int32_t got = name_test(ns, pattern, path);
      // An entry build refuses (-99) is no disagreement when build refuses
      // the pattern for its budgets.
      if (got == -99 && fns_test::refused_by_build(pattern.c_str())) continue;
      if (got != expected && ++failures <= 5)
        ADD_FAILURE() << "'" << path << "' against '" << pattern << "': match " << got << ", reference says "
                      << expected;
    }
  }
  EXPECT_EQ(failures, 0);
}

// The patterns at the boundaries between the walks build may choose (literal,
// plain, flat groups, general): a pattern given a walk that is not exact for
// it answers wrongly for some name, so each is matched, through build and
// match, against the reference on every name of up to three bytes made of
// its own bytes and one other. What is checked is the answers, whichever
// walk gives them.
TEST(EntryDifferential, PatternsAtTheWalksBoundariesAnswerAsTheReference) {
  const char *const patterns[] = {
      "", "Makefile", "a]b},c", "*.c", "[Mm]akefile", "[-a]x", "[a-z]?", "[]", "[a-]x", "a[", "*.{c,h}",
      "{a,b}{c,d}{e,f}{g,h}{i,j}", "{a,b}{c,d}{e,f}{g,h}{i,j}{k,l}", "{,b}", "foo{,.c}", "*.so{,.*}", "{a,}*",
      "*{a,*}", "a*{,}", "foo*{,.c}", "*{}", "{a,{b,c}}", "{a,b", "{[a-],b}", "{[,],b}",
  };
  for (const std::string pattern : patterns) {
    host::Namespace ns{host::files_attributes()};
    std::string alphabet = "x";
    for (const char c : pattern)
      if (alphabet.find(c) == std::string::npos) alphabet += c;
    std::vector<std::string> names{pattern, "", "Makefile", "foo.c", "a.so.1"};
    for (const char a : alphabet) {
      names.emplace_back(1, a);
      for (const char b : alphabet) {
        names.push_back(std::string{a, b});
        for (const char c : alphabet) names.push_back(std::string{a, b, c});
      }
    }
    int failures = 0;
    for (const std::string &name : names) {
      const int expected = fns_reference::fns_match(name.c_str(), pattern.c_str()) == 0 ? 1 : 0;
      const int32_t got = name_test(ns, pattern, name);
      if (got != expected && ++failures <= 3)
        ADD_FAILURE() << "'" << name << "' against '" << pattern << "': match " << got << ", reference says "
                      << expected;
    }
  }
}

}  // namespace
