// The module's matcher against the plain recursive reference, on the same
// name and pattern: any disagreement is reported (pattern, name and both
// answers) and is a crash. The input is the name, a zero byte, then the
// pattern; an input that starts with 0xFF instead drives the structured
// generator (fuzz/structured_pattern.h) with the bytes after it.
//
// The reference backtracks, so it only sees inputs it can finish quickly
// (fuzz/reference_budget.h). Larger inputs go to the module's matcher alone,
// which must answer 1, 0 or -1 without a memory error. A pattern that build
// refuses answers -1, which agrees only when build refuses it too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_report.h"
#include "fuzz/reference_budget.h"
#include "fuzz/structured_pattern.h"
#include "module/pattern/fns_match.h"
#include "tests/module/matcher/refused_by_build.h"
#include "tests/reference/reference_match.h"

namespace {

using fuzz::disagreement;
using fuzz::reference_can_take;

constexpr uint8_t structured_marker = 0xFF;

void check(const std::string &name, const std::string &pattern) {
  const auto name_copy = fuzz::exact_copy(name);
  const auto pattern_copy = fuzz::exact_copy(pattern);

  const int fast = fns::fns_match(name_copy.get(), pattern_copy.get());
  if (fast < -1 || fast > 1) disagreement("out of range", pattern, name, fast, 0);

  // Every '{' of the pattern, called as a group on its own with the name.
  for (std::size_t at = pattern.find('{'); at != std::string::npos; at = pattern.find('{', at + 1)) {
    const char *group = pattern_copy.get() + at;
    const int fast_group = fns::execbrc(group, name_copy.get());
    if (fast_group < -1 || fast_group > 1) disagreement("group out of range", group, name, fast_group, 0);
    if (reference_can_take(name, group)) {
      const int reference_group = fns_reference::execbrc(group, name_copy.get());
      if (!fns_test::agrees_with_reference(fast_group, reference_group, group))
        disagreement("execbrc", group, name, fast_group, reference_group);
    }
  }

  if (reference_can_take(name, pattern)) {
    const int reference = fns_reference::fns_match(name_copy.get(), pattern_copy.get());
    if (!fns_test::agrees_with_reference(fast, reference, pattern_copy.get()))
      disagreement("fns_match", pattern, name, fast, reference);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::keep_report_channel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > 0 && data[0] == structured_marker) {
    fuzz::choices stream{data + 1, size - 1};
    const fuzz::structured_case grown = fuzz::pattern_grower{stream}.grow();
    check(grown.name, grown.pattern);
    return 0;
  }
  fuzz::Fields fields{data, size};
  const std::string name = fields.next();
  const std::string pattern = fields.next();
  check(name, pattern);
  return 0;
}
