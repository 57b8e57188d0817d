// Backslash escapes of string match texts.
#pragma once

#include <cstddef>

namespace fns {

// Converts text's escapes into out, which must hold strlen(text) + 1 bytes
// (the output is never longer than the input), and terminates it. Returns the
// output's length up to its first zero byte: an escape that yields 0 ends the
// text for every later use.
std::size_t convert_str(const char *text, char *out);

}  // namespace fns
