// Pieces of fns-classify's JSON lines. Names are bytes: a field holds its
// text when that is valid UTF-8; otherwise it holds the text with each
// invalid byte as U+FFFD, and a field of the same key with "_base64"
// appended holds the exact bytes, so that every name can be recovered.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// One JSON string (invalid UTF-8 replaced by U+FFFD).
std::string json_quoted(std::string_view text);

// Appends "key":"value", and "key_base64":"..." after it when value is not
// valid UTF-8.
void append_json_field(std::string &out, std::string_view key, std::string_view value);

}  // namespace cli
