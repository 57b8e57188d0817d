/*
 * Splits one triple without allocating: separators become terminators in the caller's buffer, and
 * the outputs are stored only once the whole triple has been accepted.
 */
#include "module/cookie/cookie_split.h"

#include <cstring>

namespace fns {

int cookie_split(char **cursor, char **name, char **value, char **type) {
  char *p = *cursor;
  if (*p != '(') return 0;
  char *name_start = p + 1;
  char *comma = std::strchr(name_start, ',');
  if (comma == nullptr) return 0;
  *comma = '\0';
  char *type_start = comma + 1;
  comma = std::strchr(type_start, ',');
  if (comma == nullptr) return 0;
  *comma = '\0';
  if (comma[1] != '<') return 0;

  // Copy the value down over itself, undoing '\>' and '\\'.
  char *value_start = comma + 2;
  // out cannot overtake in, since unescaping only shortens: a\>b> is stored as a>b, the bare '>'
  // ending the value.
  char *in = value_start;
  char *out = value_start;
  for (;;) {
    char c = *in++;
    if (c == '\0') return 0;
    if (c == '>') break;
    if (c == '\\') {
      c = *in++;
      if (c != '>' && c != '\\') return 0;
    }
    *out++ = c;
  }
  if (*in != ')') return 0;
  *out = '\0';
  *name = name_start;
  *type = type_start;
  *value = value_start;
  *cursor = in + 1;
  return 1;
}

}  // namespace fns
