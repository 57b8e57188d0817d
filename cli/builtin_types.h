// The types database built into fns-classify (data/types.toml): its
// compiled form, read at start-up with no parsing, and its text, for the
// commands that show or check what is written (--print-db, --lint).
#pragma once

#include <span>
#include <string_view>

namespace cli {

std::string_view builtin_types();
// Defined in the source that fns-compile-db writes into the build.
std::span<const unsigned char> builtin_compiled();
inline constexpr const char *builtin_types_source = "<built-in>";

}  // namespace cli
