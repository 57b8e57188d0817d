// shared-mime-info's name patterns (fnmatch's '*', '?', bracket sets and
// backslash escapes, matched without regard to case unless marked
// case-sensitive) read into tokens, spelt in the module's pattern syntax, and
// compared with one another: two patterns conflict when some name matches
// both.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// '*', or one byte out of a set ('?' is every byte).
struct GlobToken {
  bool star = false;
  std::bitset<256> bytes;
};

struct GlobPattern {
  std::vector<GlobToken> tokens;
  std::string module_text;  // the same pattern as FNS_FILENAME spells it
  std::string refusal;      // why it cannot be spelt; empty when it can
};

// Reads a pattern; a pattern the module cannot spell comes back with its
// refusal set and no text.
GlobPattern convert_glob(std::string_view pattern, bool case_sensitive);

// Whether some base name matches both patterns.
bool globs_intersect(const GlobPattern &a, const GlobPattern &b);

}  // namespace host
