// The name test as match runs it, after build has sorted the pattern and
// worked out its filters and spellings, against the reference matcher on the
// bare pattern: a filter that turned away a name the pattern matches, or a
// spelling that let one through, shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/host/namespace.h"
#include "module/manager/operations.h"
#include "tests/module/matcher/random_inputs.h"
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
      if (got != expected && ++failures <= 5)
        ADD_FAILURE() << "'" << path << "' against '" << pattern << "': match " << got << ", reference says "
                      << expected;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
