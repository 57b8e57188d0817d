// The plain matcher: a direct, recursive rendering of the matching rules,
// kept as the oracle that the module's fast matcher is checked against. It
// backtracks, so it takes exponential time on some patterns; callers that
// feed it random input keep names and patterns short.
#pragma once

namespace fns_reference {

// Matches string against pattern: 1 match, 0 no match, -1 malformed pattern
// (an unclosed bracket set or brace group).
int fns_match(const char *string, const char *pattern);

// Matches string against pattern positioned at a '{': 1 when some alternative,
// followed by the rest of the pattern after the group, matches (a malformed
// candidate counts); 0 when none does; -1 for a malformed group.
int execbrc(const char *pattern, const char *string);

}  // namespace fns_reference
