// The matcher's general path: any pattern, in time polynomial in the lengths
// of name and pattern for every pattern whose walk stays canonical (see
// group_layout.h and the README's guarantees).
#pragma once

namespace fns {

// Matches string against pattern: 1, 0 or -1, exactly as the matching rules
// give. Answers 0 when it needs memory and malloc fails, which can only
// happen for names or patterns beyond group_layout's inline_length.
int layered_match(const unsigned char *string, const unsigned char *pattern);

}  // namespace fns
