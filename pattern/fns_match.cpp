// The matcher: plain patterns go the fast path, everything else the general
// search. Both give exactly what the matching rules give.
#include "pattern/fns_match.h"

#include "pattern/layered_match.h"
#include "pattern/simple_match.h"

namespace fns {

int fns_match(const char *string, const char *pattern) {
  const auto *s = reinterpret_cast<const unsigned char *>(string);
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  const int simple = simple_match(s, p);
  if (simple != not_simple) return simple;
  return layered_match(s, p);
}

}  // namespace fns
