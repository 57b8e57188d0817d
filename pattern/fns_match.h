// Base-name patterns: '*', '?', bracket sets and brace groups.
#pragma once

#include "pattern/pattern_form.h"

namespace fns {

// Matches string against pattern: 1 match, 0 no match, -1 malformed pattern
// (an unclosed bracket set or brace group). A pattern that needs the general
// walk is compiled for the call, on the heap and without a budget, so this is
// for direct calls (tests, execbrc); match executes what build compiled once.
// Answers 0 when memory runs out.
int fns_match(const char *string, const char *pattern);

// The same through the compiled automaton, whatever the pattern's form.
int fns_match_compiled(const char *string, const char *pattern);

// The same, for a pattern whose form classify_pattern already gave.
int fns_match_form(const char *string, const char *pattern, pattern_form form);

// Matches string against pattern positioned at a '{': 1 when some alternative,
// followed by the rest of the pattern after the group, matches (a malformed
// candidate counts); 0 when none does; -1 for a malformed group.
int execbrc(const char *pattern, const char *string);

}  // namespace fns
