#include "cli/report.h"

#include <nlohmann/json.hpp>

namespace cli {
namespace {

constexpr std::string_view fallback_mime = "application/octet-stream";

// One JSON string, for a value of the line's object. File names need not be
// UTF-8: invalid bytes become U+FFFD rather than stopping the run.
std::string quoted(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The object is written by hand around its quoted values: a json object
// allocates in its destructor, so one destroyed while memory has run out
// ends the program instead of letting std::bad_alloc reach the caller. A
// json string frees without allocating.
std::string to_json(std::string_view file, const Described &d) {
  std::string out = "{\"file\":" + quoted(file);
  if (d.error) {
    out += ",\"error\":" + quoted(d.name);
  } else {
    out += ",\"name\":" + quoted(d.name);
    out += ",\"mime\":" + quoted(d.mime);
  }
  out += '}';
  return out;
}

// A file name for a text line: control bytes and DEL as \ooo, as file(1)
// writes them, so that every file keeps to one line of the output.
void append_printable(std::string &out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6U) & 7U));
    out += static_cast<char>('0' + ((byte >> 3U) & 7U));
    out += static_cast<char>('0' + (byte & 7U));
  }
}

}  // namespace

Described describe(const host::Database &db, const Finding &finding) {
  switch (finding.kind) {
    case Finding::Kind::entry: {
      const auto &entry = db.entries()[static_cast<std::size_t>(finding.entry)];
      return {entry.name, entry.mime.empty() ? fallback_mime : std::string_view(entry.mime)};
    }
    case Finding::Kind::unrecognised:
      return {"data", fallback_mime};
    case Finding::Kind::empty:
      return {"empty", "inode/x-empty"};
    case Finding::Kind::special:
      return {finding.text, finding.mime};
    case Finding::Kind::error:
      break;
  }
  return {finding.text, {}, true};
}

void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding) {
  const Described d = describe(db, finding);
  if (options.output == Output::json) {
    out += to_json(file, d);
  } else {
    if (!options.brief) {
      append_printable(out, file);
      out += ": ";
    }
    out += (options.output == Output::mime && !d.error) ? d.mime : d.name;
  }
  out += '\n';
}

}  // namespace cli
