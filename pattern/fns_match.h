// Base-name patterns: '*', '?', bracket sets and brace groups.
#pragma once

#include "pattern/pattern_form.h"

namespace fns {

// Matches string against pattern: 1 match, 0 no match, -1 malformed pattern
// (an unclosed bracket set or brace group). Uses no heap when string and
// pattern are at most 255 bytes each and a bounded stack always; its time is
// linear in the string's length for a given pattern, and polynomial in both
// lengths unless the pattern has bracket sets whose ']' a range can consume
// (see the README's guarantees).
int fns_match(const char *string, const char *pattern);

// The same, for a pattern whose form classify_pattern already gave.
int fns_match_form(const char *string, const char *pattern, pattern_form form);

// Matches string against pattern positioned at a '{': 1 when some alternative,
// followed by the rest of the pattern after the group, matches (a malformed
// candidate counts); 0 when none does; -1 for a malformed group.
int execbrc(const char *pattern, const char *string);

}  // namespace fns
