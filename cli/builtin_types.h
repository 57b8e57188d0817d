// The types database built into fns-classify (data/types.toml): its
// compiled form, read at start-up with no parsing, and its text, for the
// commands that show or check what is written (--print-db, --lint).
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "engine/database/database.h"

namespace cli {

std::string_view builtin_types();
// Defined in the source that fns-compile-db writes into the build.
std::span<const unsigned char> builtin_compiled();
inline constexpr const char *builtin_types_source = "<built-in>";

// The built-in database read from its compiled form; null only when the
// build that made it is broken.
std::unique_ptr<host::Database> builtin_database();

}  // namespace cli
