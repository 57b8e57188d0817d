#include "module/pattern/pattern_form.h"

#include "module/pattern/bracket_set.h"
#include "module/pattern/spellings.h"

namespace fns {

namespace {

// The groups seen so far, as the scan reads them.
struct group_count {
  int groups = 0;
  int alternatives = 0;
  long spellings = 1;
  int in_this_group = 0;  // alternatives of the open group, 0 outside one
  bool alternative_empty = false;
  bool any_empty = false;

  // A '{': false when the pattern is not of flat groups.
  bool open() {
    if (in_this_group != 0 || ++groups > flat_max_groups) return false;
    in_this_group = 1;
    alternative_empty = true;
    return true;
  }
  // A ',' or '}' inside a group: false when the pattern is not of flat groups.
  bool separate(unsigned char c) {
    any_empty = any_empty || alternative_empty;
    if (++alternatives > flat_max_alternatives) return false;
    if (c == ',') {
      ++in_this_group;
      alternative_empty = true;
      return true;
    }
    spellings *= in_this_group;
    in_this_group = 0;
    return spellings <= flat_max_spellings;
  }
};

}  // namespace

pattern_form classify_pattern(const unsigned char *pattern) {
  group_count count;
  bool wildcards = false;  // any '*', '?' or bracket set
  for (const unsigned char *p = pattern; *p != '\0'; ++p) {
    const unsigned char c = *p;
    if (c == '[') {
      p = fixed_set_end(p);
      if (p == nullptr) return form_general;
    } else if (c == '{') {
      if (!count.open()) return form_general;
      continue;
    } else if ((c == ',' || c == '}') && count.in_this_group != 0) {
      if (!count.separate(c)) return form_general;
      continue;
    }
    wildcards = wildcards || c == '*' || c == '?' || c == '[';
    count.alternative_empty = false;
  }
  if (count.in_this_group != 0) return form_general;
  // An empty alternative can leave a spelling ending in a '*' that, in the
  // pattern, a group follows: that star never tries the empty rest at the
  // name's end, while the spelling's final star would ('a*{,}' does not match
  // 'a', the spelling 'a*' does).
  if (count.groups != 0) {
    if (count.any_empty && some_spelling_ends_in_star_before_group(pattern)) return form_general;
    return form_flat_groups;
  }
  return wildcards ? form_plain : form_literal;
}

}  // namespace fns
