/*
 * Appends JSON fields to the caller's string, escaping values but not keys, so a key must need no
 * escaping.
 */
#include "cli/report/json_text.h"

#include <nlohmann/json.hpp>

#include "cli/report/base64.h"
#include "cli/report/printable.h"

namespace cli {

std::string json_quoted(std::string_view text) {
  // The replace handler matters: dump's default throws on invalid UTF-8.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_json_field(std::string &out, std::string_view key, std::string_view value) {
  out += '"';
  out += key;
  out += "\":";
  out += json_quoted(value);
  if (valid_utf8(value)) return;
  out += ",\"";
  out += key;
  out += "_base64\":\"";
  out += base64(value);
  out += '"';
}

}  // namespace cli
