// Whether build accepts a base-name pattern, and the form it gives it: the
// one decision build and hosts that check entries before building them share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/pattern/pattern_form.h"

namespace fns {

// The form build gives a pattern: classify_pattern's, except that a pattern
// of flat groups too long to spell out takes the general walk. spellings
// receives the bytes its spellings take (0 for every other form).
pattern_form chosen_form(const unsigned char *pattern, std::size_t &spellings);

enum pattern_verdict : int32_t {
  pattern_accepted = 0,
  pattern_too_many_states = 1,  // its automaton would pass the state or work budget
  pattern_no_memory = 2,
};

// What build decides of the pattern's automaton, for a pattern of the given
// length (the general form alone has one; every other pattern is accepted).
pattern_verdict check_pattern(const unsigned char *pattern, std::size_t length);

}  // namespace fns
