// The walk for patterns with a few flat brace groups (form_flat_groups).
#pragma once

namespace fns {

// What simple_match answers for a pattern it does not take.
constexpr int not_simple = -2;

// Matches string against a pattern that classify_pattern found to be of
// form_flat_groups: 1 or 0 (such a pattern is never malformed); not_simple
// when the pattern is too long to be spelled out on the stack. Uses no heap.
int simple_match(const unsigned char *string, const unsigned char *pattern);

}  // namespace fns
