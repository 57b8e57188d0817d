// Parsing one cookie triple in place.
#pragma once

namespace fns {

// Parses '(NAME,TYPE,<VALUE>)' at *cursor in a writable copy of a cookie.
// On success stores the name, value and type (each terminated in place, the
// value's escapes undone), moves *cursor past the ')' and returns non-zero.
// On failure returns 0; the copy may then have been partly rewritten.
int cookie_split(char **cursor, char **name, char **value, char **type);

}  // namespace fns
