#include "engine/lint/pattern_faults.h"

#include <string>

#include "module/pattern/bracket_set.h"

namespace host {
namespace {

constexpr auto npos = std::string_view::npos;

// The '}' the group scan pairs with the '{' at open, or npos: sets are
// skipped from their '[' to the next ']', inner groups nest.
std::size_t group_close(std::string_view pattern, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open + 1; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '[') {
      i = pattern.find(']', i + 1);
      if (i == npos) return npos;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 0) return i;
      --depth;
    }
  }
  return npos;
}

// Whether the set opening at open ends at the first ']' after it for every
// byte tested.
bool fixed_extent(std::string_view pattern, std::size_t open) {
  // The module's reader wants a terminated text.
  const std::string text(pattern.substr(open));
  const auto *start = reinterpret_cast<const unsigned char *>(text.c_str());
  return fns::fixed_set_end(start) == fns::scan_set_close(start);
}

}  // namespace

std::optional<PatternFault> never_well_formed(std::string_view pattern) {
  // Whatever reads this '[' (as a set's start, as a member of a set begun
  // before it, or skipping it in a group scan) reaches the end first.
  const std::size_t last_close = pattern.rfind(']');
  const std::size_t open = pattern.find('[', last_close == npos ? 0 : last_close + 1);
  if (open != npos)
    return PatternFault{open, "the '[' at byte " + std::to_string(open + 1) + " opens a bracket set that no ']' closes"};
  // A '{' the walk meets as a group whenever it gets there: every set before
  // it ends where the scan says.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '[') {
      if (!fixed_extent(pattern, i)) return std::nullopt;
      i = pattern.find(']', i + 1);
    } else if (pattern[i] == '{') {
      const std::size_t close = group_close(pattern, i);
      if (close == npos)
        return PatternFault{i, "the '{' at byte " + std::to_string(i + 1) + " opens a brace group that no '}' closes"};
      for (std::size_t k = i + 1; k < close; ++k) {
        if (pattern[k] != '[') continue;
        if (!fixed_extent(pattern, k)) return std::nullopt;
        k = pattern.find(']', k + 1);
      }
      i = close;
    }
  }
  return std::nullopt;
}

}  // namespace host
