// The walk for plain patterns (form_plain): no brace groups, and bracket sets
// of fixed extent.
#pragma once

namespace fns {

// 1 or 0; the pattern must be plain (classify_pattern), and is then never
// malformed.
int plain_match(const unsigned char *string, const unsigned char *pattern);

}  // namespace fns
