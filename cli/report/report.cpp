#include "cli/report/report.h"

#include "cli/report/json_text.h"
#include "cli/report/line_parts.h"
#include "cli/read/look.h"
#include "cli/report/printable.h"
#include "cli/report/report_extras.h"

namespace cli {
namespace {

constexpr std::string_view fallback_mime = "application/octet-stream";

// The object is written by hand around its quoted values: a json object
// allocates in its destructor, so one destroyed while memory has run out
// ends the program instead of letting std::bad_alloc reach the caller. A
// json string frees without allocating.
std::string to_json(std::string_view file, const Described &d) {
  std::string out = "{";
  append_json_field(out, "file", shown_name(file));
  if (d.error) {
    out += ',';
    append_json_field(out, "error", d.name);
  } else {
    out += ',';
    append_json_kind_fields(out, d);
  }
  out += '}';
  return out;
}

}  // namespace

Described describe(const host::Database &db, const Finding &finding, bool plain) {
  constexpr std::string_view binary = "binary";
  // A regular file's charset comes from its content, whatever names it.
  const std::string_view charset = finding.content_known && !finding.no_charset ? finding.content.charset() : binary;
  switch (finding.kind) {
    case Finding::Kind::entry: {
      const auto &entry = db.entries()[static_cast<std::size_t>(finding.entry)];
      if (!finding.described.empty()) return {finding.described, finding.described_mime, charset};
      const std::string_view mime = entry.mime.empty() ? fallback_mime : std::string_view(entry.mime);
      if (finding.valued && !plain) return {finding.text, mime, charset};
      // The kind as written, unless it holds braces: {text}, values, or a
      // brace written doubled.
      // (Two scans for one byte each: find_first_of scans the kind once for
      // every byte of it.)
      if (entry.kind.find('{') == std::string::npos && entry.kind.find('}') == std::string::npos)
        return {entry.kind, mime, charset};
      std::string name;
      if (!entry.description->render_plain(finding.content_known ? finding.content.description() : std::string(), name))
        name = entry.name;
      return Described(Described::Rendered{}, std::move(name), mime, charset);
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

void append_kind_text(std::string &out, const Options &options, const Described &d) {
  if (d.error) {
    append_printable(out, d.name);
    return;
  }
  switch (options.output) {
    case Output::mime:
      append_printable(out, d.mime);
      out += "; charset=";
      append_printable(out, d.charset);
      return;
    case Output::mime_type:
      append_printable(out, d.mime);
      return;
    case Output::mime_encoding:
      append_printable(out, d.charset);
      return;
    case Output::name:
    case Output::json:
      append_printable(out, d.name);
      return;
  }
}

void append_json_kind_fields(std::string &out, const Described &d) {
  append_json_field(out, "name", d.name);
  out += ',';
  append_json_field(out, "mime", d.mime);
  out += ',';
  append_json_field(out, "charset", d.charset);
}

void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding, const ReportExtras &extras) {
  const Described d = describe(db, finding);
  if (options.output == Output::json) {
    out += to_json(file, d);
    out.pop_back();  // the object's '}': the extras go inside it
    append_json_extras(out, options, db, extras);
    out += "}\n";
    return;
  }
  append_name_prefix(out, options, file);
  if (options.error_exit && unreadable(finding)) out += "ERROR: ";
  append_line_body(out, options, db, d, extras);
  out += line_end(options);
}

void append_line_body(std::string &out, const Options &options, const host::Database &db, const Described &d,
                      const ReportExtras &extras) {
  append_kind_text(out, options, d);
  append_text_extras(out, options, db, extras);
}

}  // namespace cli
