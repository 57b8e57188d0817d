// The module's matcher against the plain recursive reference, on the same
// name and pattern: any disagreement is a crash. The input is the name, a zero
// byte, then the pattern.
//
// The reference backtracks, so it only sees inputs it can finish quickly
// (fuzz/reference_budget.h). Larger inputs go to the module's matcher alone,
// which must answer 1, 0 or -1 without a memory error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/reference_budget.h"
#include "module/pattern/fns_match.h"
#include "tests/reference/reference_match.h"

namespace {

using fuzz::reference_can_take;

[[noreturn]] void disagree(const char *what, const std::string &name, const std::string &pattern, int fast,
                           int reference) {
  std::fprintf(stderr, "%s: name '%s' pattern '%s': module %d, reference %d\n", what, name.c_str(),
               pattern.c_str(), fast, reference);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  fuzz::Fields fields{data, size};
  const std::string name = fields.next();
  const std::string pattern = fields.next();
  const auto name_copy = fuzz::exact_copy(name);
  const auto pattern_copy = fuzz::exact_copy(pattern);

  const int fast = fns::fns_match(name_copy.get(), pattern_copy.get());
  if (fast < -1 || fast > 1) disagree("out of range", name, pattern, fast, 0);

  // Every '{' of the pattern, called as a group on its own with the name.
  for (std::size_t at = pattern.find('{'); at != std::string::npos; at = pattern.find('{', at + 1)) {
    const char *group = pattern_copy.get() + at;
    const int fast_group = fns::execbrc(group, name_copy.get());
    if (fast_group < -1 || fast_group > 1) disagree("group out of range", name, group, fast_group, 0);
    if (reference_can_take(name, group)) {
      const int reference_group = fns_reference::execbrc(group, name_copy.get());
      if (fast_group != reference_group) disagree("group", name, group, fast_group, reference_group);
    }
  }

  if (reference_can_take(name, pattern)) {
    const int reference = fns_reference::fns_match(name_copy.get(), pattern_copy.get());
    if (fast != reference) disagree("match", name, pattern, fast, reference);
  }
  return 0;
}
