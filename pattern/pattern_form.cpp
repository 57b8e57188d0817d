#include "pattern/pattern_form.h"

namespace fns {

pattern_form classify_pattern(const unsigned char *pattern) {
  int groups = 0;
  int alternatives = 0;
  long spellings = 1;
  int in_this_group = 0;       // alternatives of the open group, 0 outside one
  bool alternative_empty = false;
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
        if (alternative_empty || ++alternatives > flat_max_alternatives) return form_general;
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
  if (groups != 0) return form_flat_groups;
  return wildcards ? form_plain : form_literal;
}

}  // namespace fns
