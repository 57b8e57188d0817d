// The types database built into fns-classify (data/types.toml, embedded at
// build time).
#pragma once

#include <string_view>

namespace cli {

std::string_view builtin_types();
inline constexpr const char *builtin_types_source = "<built-in>";

}  // namespace cli
