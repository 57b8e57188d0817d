#include "cli/builtin_types.h"

namespace cli {
namespace {

constexpr unsigned char types_toml[] = {
#include "builtin_types.inc"
};

constexpr unsigned char types_compiled[] = {
#include "builtin_compiled.inc"
};

}  // namespace

std::string_view builtin_types() { return {reinterpret_cast<const char *>(types_toml), sizeof types_toml}; }

std::span<const unsigned char> builtin_compiled() { return {types_compiled, sizeof types_compiled}; }

}  // namespace cli
