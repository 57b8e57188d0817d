// The matcher: each form of pattern goes to the cheapest walk that is exact
// for it. All of them give exactly what the matching rules give.
#include "pattern/fns_match.h"

#include <cstring>

#include "pattern/layered_match.h"
#include "pattern/plain_match.h"
#include "pattern/simple_match.h"

namespace fns {

int fns_match_form(const char *string, const char *pattern, pattern_form form) {
  const auto *s = reinterpret_cast<const unsigned char *>(string);
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  if (form == form_literal) return std::strcmp(string, pattern) == 0 ? 1 : 0;
  if (form == form_plain) return plain_match(s, p);
  if (form == form_flat_groups) {
    const int simple = simple_match(s, p);
    if (simple != not_simple) return simple;
  }
  return layered_match(s, p);
}

int fns_match(const char *string, const char *pattern) {
  return fns_match_form(string, pattern, classify_pattern(reinterpret_cast<const unsigned char *>(pattern)));
}

}  // namespace fns
