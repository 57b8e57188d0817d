// Brace groups: each alternative, followed by everything after the group's
// '}', is matched as a pattern of its own against the rest of the string.
#include <cstring>
#include <string>

#include "tests/reference/reference_match.h"

namespace fns_reference {
namespace {

// Skips a bracket set as the group scan sees it, which is not how the matcher
// reads one: from the '[' to the next ']', the byte right after the '[' being
// already a candidate, so that '[]' is a whole set. Returns the ']', or null
// when the pattern ends first.
const char *skip_set(const char *open) { return std::strchr(open + 1, ']'); }

// The closing '}' of the group opening at *open, or null when there is none.
const char *closing_brace(const char *open) {
  int depth = 0;
  for (const char *p = open + 1;; ++p) {
    switch (*p) {
      case '\0': return nullptr;
      case '{': ++depth; break;
      case '}':
        if (depth == 0) return p;
        --depth;
        break;
      case '[':
        p = skip_set(p);
        if (p == nullptr) return nullptr;
        break;
      default: break;
    }
  }
}

// Matches one candidate: the alternative [begin, end) then the text after '}'.
// The reference shares no code with the module, so the candidate is a plain
// string.
int match_candidate(const char *begin, const char *end, const char *rest, const char *string) {
  std::string candidate{begin, end};
  candidate += rest;
  return fns_match(string, candidate.c_str());
}

}  // namespace

int execbrc(const char *pattern, const char *string) {
  const char *close = closing_brace(pattern);
  if (close == nullptr) return -1;

  // The alternatives end at the ','s met at depth 0, and at the closing brace;
  // the walk skips bracket sets exactly as the scan above did.
  int depth = 0;
  const char *begin = pattern + 1;
  for (const char *p = begin;; ++p) {
    if (*p == '[') {
      p = skip_set(p);
      continue;
    }
    if (*p == '{') {
      ++depth;
      continue;
    }
    if (*p == '}' && depth > 0) {
      --depth;
      continue;
    }
    if ((*p == ',' && depth == 0) || p == close) {
      // A malformed candidate (-1) counts as a match, as does a match.
      if (match_candidate(begin, p, close + 1, string) != 0) return 1;
      if (p == close) return 0;
      begin = p + 1;
    }
  }
}

}  // namespace fns_reference
