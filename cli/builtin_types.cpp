#include "cli/builtin_types.h"

namespace cli {
namespace {

constexpr unsigned char types_toml[] = {
#include "builtin_types.inc"
};

}  // namespace

std::string_view builtin_types() { return {reinterpret_cast<const char *>(types_toml), sizeof types_toml}; }

}  // namespace cli
