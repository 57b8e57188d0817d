// The walk for patterns with a few flat brace groups (form_flat_groups): the
// plain patterns they stand for, one per choice of alternatives, spelled out
// once by build into the block and walked by one_restart_walk.
#pragma once

#include <cstddef>

namespace fns {

// The spellings of a flat-groups pattern as one list, each with what turns
// names away before its walk (spellings.cpp gives the layout).
// spellings_size: the bytes the list takes, 0 when the pattern is too long
// to be spelled out (it is then left to the general walk); write_spellings
// writes it into out; spellings_match matches a string against it: 1 or 0.
std::size_t spellings_size(const unsigned char *pattern);
void write_spellings(const unsigned char *pattern, unsigned char *out);
int spellings_match(const unsigned char *string, const unsigned char *spellings);

// Whether some spelling of a flat-groups pattern ends in a '*' that, in the
// pattern, a group follows.
bool some_spelling_ends_in_star_before_group(const unsigned char *pattern);

}  // namespace fns
