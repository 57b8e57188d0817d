#include "pattern/pattern_form.h"

#include "pattern/simple_match.h"

namespace fns {

pattern_form classify_pattern(const unsigned char *pattern) {
  int groups = 0;
  int alternatives = 0;
  long spellings = 1;
  int in_this_group = 0;       // alternatives of the open group, 0 outside one
  bool alternative_empty = false;
  bool any_empty = false;  // an empty alternative seen
  bool wildcards = false;  // any '*', '?' or bracket set
  for (const unsigned char *p = pattern; *p != '\0'; ++p) {
    switch (*p) {
      case '*':
      case '?':
        wildcards = true;
        alternative_empty = false;
        break;
      case '[':
        wildcards = true;
        p = fixed_set_end(p);
        if (p == nullptr) return form_general;
        alternative_empty = false;
        break;
      case '{':
        if (in_this_group != 0 || ++groups > flat_max_groups) return form_general;
        in_this_group = 1;
        alternative_empty = true;
        break;
      case ',':
      case '}':
        if (in_this_group == 0) {
          alternative_empty = false;
          break;
        }
        any_empty = any_empty || alternative_empty;
        if (++alternatives > flat_max_alternatives) return form_general;
        if (*p == ',') {
          ++in_this_group;
          alternative_empty = true;
        } else {
          spellings *= in_this_group;
          if (spellings > flat_max_spellings) return form_general;
          in_this_group = 0;
        }
        break;
      default:
        alternative_empty = false;
        break;
    }
  }
  if (in_this_group != 0) return form_general;
  // An empty alternative can leave a spelling ending in a '*' that, in the
  // pattern, a group follows: that star never tries the empty rest at the
  // name's end, while the spelling's final star would ('a*{,}' does not match
  // 'a', the spelling 'a*' does).
  if (groups != 0) {
    if (any_empty && some_spelling_ends_in_star_before_group(pattern)) return form_general;
    return form_flat_groups;
  }
  return wildcards ? form_plain : form_literal;
}

}  // namespace fns
