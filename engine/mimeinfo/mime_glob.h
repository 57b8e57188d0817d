// shared-mime-info's name patterns (fnmatch's '*', '?', bracket sets with the
// C locale's character classes, and backslash escapes, matched without regard
// to case unless marked case-sensitive) read into tokens, spelt in the
// module's pattern syntax, and compared with one another: two patterns
// conflict when some name matches both.
#pragma once

#include <bitset>
#include <cstddef>
#include <map>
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

// Patterns filed by their literal tail (what follows the last '*'), read
// from its end: a name both match ends with bytes both tails allow, so two
// patterns whose tails name different letters at the same place from the end
// share no name. Finding the patterns that may share a name with one then
// walks one path of a tree instead of comparing it with every other.
class GlobTailIndex {
 public:
  void add(const GlobPattern &pattern, std::size_t id);
  // The ids of every pattern added that may share a name with pattern (a
  // superset of those that do: globs_intersect tells), in no order.
  void candidates(const GlobPattern &pattern, std::vector<std::size_t> &out) const;

 private:
  struct Node {
    std::map<unsigned char, std::size_t> next;  // by the tail's byte there, case folded
    std::vector<std::size_t> here;  // tails that end here, or allow several letters next
  };
  std::vector<Node> nodes_{1};
};

}  // namespace host
