// Base64 (RFC 4648, with padding), for the exact bytes of names in JSON.
#pragma once

#include <string>
#include <string_view>

namespace cli {

std::string base64(std::string_view bytes);

}  // namespace cli
