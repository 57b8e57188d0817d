// Brace groups called on their own. Matching a pattern that starts with its
// '{' hands the whole of it to the group, so the group's answer is the
// matcher's answer on that pattern: no candidate is ever assembled.
#include "module/pattern/fns_match.h"

namespace fns {

int execbrc(const char *pattern, const char *string) { return fns_match(string, pattern); }

}  // namespace fns
