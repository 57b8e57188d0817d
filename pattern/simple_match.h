// The matcher's fast path for the patterns entries use day to day.
#pragma once

namespace fns {

// What simple_match answers for a pattern it does not take.
constexpr int not_simple = -2;

// Matches string against pattern when the pattern is simple: '*', '?',
// literal bytes, bracket sets whose extent cannot depend on the byte tested,
// and at most a few brace groups, not nested, closed, with non-empty
// alternatives. Returns 1 or 0 then (such a pattern is never malformed), and
// not_simple for any other pattern. Uses no heap and a small, fixed stack.
int simple_match(const unsigned char *string, const unsigned char *pattern);

}  // namespace fns
