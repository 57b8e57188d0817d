// Comparing a direct call of the matcher with the reference: fns_match and
// execbrc answer -1 for a pattern that build refuses (its budgets spent),
// where the reference answers as the rules do. Such an answer agrees only when
// build, asked on its own, refuses the pattern too.
#pragma once

#include <cstring>

#include "module/entry/pattern_check.h"

namespace fns_test {

// Whether build refuses the pattern for its states or work.
inline bool refused_by_build(const char *pattern) {
  return fns::check_pattern(reinterpret_cast<const unsigned char *>(pattern), std::strlen(pattern)) ==
         fns::pattern_too_many_states;
}

// Whether a direct call's answer `got` agrees with the reference's `expected`.
inline bool agrees_with_reference(int got, int expected, const char *pattern) {
  return got == expected || (got == -1 && refused_by_build(pattern));
}

}  // namespace fns_test
