#include "cli/report.h"

#include <nlohmann/json.hpp>

namespace cli {
namespace {

constexpr std::string_view fallback_mime = "application/octet-stream";

// One JSON string, for a value of the line's object. File names need not be
// UTF-8: invalid bytes become U+FFFD rather than stopping the run.
std::string json_string(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The object is written by hand around its quoted values: a json object
// allocates in its destructor, so one destroyed while memory has run out
// ends the program instead of letting std::bad_alloc reach the caller. A
// json string frees without allocating.
std::string to_json(std::string_view file, const Described &d) {
  std::string out = "{\"file\":" + json_string(file);
  if (d.error) {
    out += ",\"error\":" + json_string(d.name);
  } else {
    out += ",\"name\":" + json_string(d.name);
    out += ",\"mime\":" + json_string(d.mime);
    out += ",\"charset\":" + json_string(d.charset);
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

std::string fill_kind(std::string_view kind, const host::TextClass &text) {
  std::string out;
  const std::string description = text.description();
  for (std::size_t at = 0;;) {
    const std::size_t found = kind.find(host::text_placeholder, at);
    out.append(kind.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) return out;
    out += description;
    at = found + host::text_placeholder.size();
  }
}

Described describe(const host::Database &db, const Finding &finding) {
  constexpr std::string_view binary = "binary";
  // A regular file's charset comes from its content, whatever names it.
  const std::string_view charset = finding.content_known ? finding.content.charset() : binary;
  switch (finding.kind) {
    case Finding::Kind::entry: {
      const auto &entry = db.entries()[static_cast<std::size_t>(finding.entry)];
      const std::string_view mime = entry.mime.empty() ? fallback_mime : std::string_view(entry.mime);
      if (entry.kind_has_text && finding.content_known) return {fill_kind(entry.kind, finding.content), mime, charset};
      return {entry.kind, mime, charset};
    }
    case Finding::Kind::unrecognised:
      return {"data", fallback_mime, charset};
    case Finding::Kind::empty:
      return {"empty", "inode/x-empty", binary};
    case Finding::Kind::special:
      return {finding.text, finding.mime, binary};
    case Finding::Kind::error:
      break;
  }
  return {finding.text, {}, {}, true};
}

void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding) {
  const Described d = describe(db, finding);
  if (options.output == Output::json) {
    out += to_json(file, d);
    out += '\n';
    return;
  }
  if (!options.brief) {
    append_printable(out, file);
    out += ": ";
  }
  if (d.error) {
    out += d.name;
  } else {
    switch (options.output) {
      case Output::mime:
        out.append(d.mime).append("; charset=").append(d.charset);
        break;
      case Output::mime_type:
        out += d.mime;
        break;
      case Output::mime_encoding:
        out += d.charset;
        break;
      case Output::name:
      case Output::json:
        out += d.name;
        break;
    }
  }
  out += '\n';
}

}  // namespace cli
