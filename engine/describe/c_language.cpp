#include "engine/describe/c_language.h"

#include <algorithm>
#include <string_view>

#include "engine/describe/text_lines.h"

namespace host {
namespace {

bool starts(std::string_view line, std::string_view word) { return line.substr(0, word.size()) == word; }

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every sign starts with one of these letters, at the line's start or
// after blanks: most lines are ruled out by their first byte.
bool may_open_cplusplus(char c) {
  return c == ' ' || c == '\t' || c == 'n' || c == 't' || c == 'u' || c == 'p' || c == 'v';
}

bool cplusplus_line(std::string_view line) {
  if (line.empty() || !may_open_cplusplus(line[0])) return false;
  // At the very start of the line, told by its first letter.
  switch (line[0]) {
    case 'n':
      return starts(line, "namespace ") && line.size() > 10 && identifier_char(line[10]);
    case 't':
      return starts(line, "template <") || starts(line, "template<typename");
    case 'u':
      return starts(line, "using ");
    default:
      break;
  }
  // After indentation, if any.
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
  if (first == line.size()) return false;
  const std::string_view rest = line.substr(first);
  // Indented lines are most of any C: their first letter rules nearly all out.
  if (rest[0] != 'p' && rest[0] != 'v') return false;
  return starts(rest, "public:") || starts(rest, "private:") || starts(rest, "protected:") ||
         starts(rest, "virtual ") || starts(rest, "virtual\t");
}

}  // namespace

bool holds_cplusplus(std::span<const unsigned char> text) {
  const std::size_t n = std::min(text.size(), c_language_window);
  const std::string_view all(reinterpret_cast<const char *>(text.data()), n);
  std::size_t at = 0;
  bool found = false;
  each_line_feed(all, [&](std::size_t end) {
    found = end > at && may_open_cplusplus(all[at]) && cplusplus_line(all.substr(at, end - at));
    at = end + 1;
    return !found;
  });
  // The last line, when no LF ends it.
  return found || (at < all.size() && cplusplus_line(all.substr(at)));
}

}  // namespace host
