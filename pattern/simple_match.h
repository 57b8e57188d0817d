// The walk for patterns with a few flat brace groups (form_flat_groups): the
// plain patterns they stand for, one per choice of alternatives, spelled out.
#pragma once

#include <cstddef>

namespace fns {

// What simple_match answers for a pattern it does not take.
constexpr int not_simple = -2;

// Matches string against a pattern that classify_pattern found to be of
// form_flat_groups: 1 or 0 (such a pattern is never malformed); not_simple
// when the pattern is too long to be spelled out on the stack. Uses no heap.
int simple_match(const unsigned char *string, const unsigned char *pattern);

// The spellings of such a pattern as one list, each with what turns names
// away before its walk (see simple_match.cpp for the layout). spellings_size
// gives the bytes the list takes (0 when the pattern is too long to be spelled
// out); write_spellings writes it; spellings_match matches a string against
// it, as simple_match does against the pattern.
std::size_t spellings_size(const unsigned char *pattern);
// Whether some spelling of a flat-groups pattern ends in a '*' that, in the
// pattern, a group follows.
bool some_spelling_ends_in_star_before_group(const unsigned char *pattern);
void write_spellings(const unsigned char *pattern, unsigned char *out);
int spellings_match(const unsigned char *string, const unsigned char *spellings);

}  // namespace fns
