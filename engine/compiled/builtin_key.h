// The key a built-in database is compiled under: the program holds it, so
// nothing else is needed to tell it apart.
#pragma once

namespace host {

inline constexpr const char *builtin_key = "built-in";

}  // namespace host
