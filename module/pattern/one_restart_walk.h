// The walk for plain patterns (form_plain): no brace groups, and bracket sets
// of fixed extent, so that every token but '*' consumes exactly one byte.
#pragma once

namespace fns {

// 1 or 0; the pattern must be plain (classify_pattern), and is then never
// malformed.
int one_restart_walk(const unsigned char *string, const unsigned char *pattern);

}  // namespace fns
