#include "cli/report.h"

#include "cli/json_text.h"
#include "cli/line_parts.h"
#include "cli/look.h"
#include "cli/printable.h"
#include "cli/report_extras.h"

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
    append_json_field(out, "name", d.name);
    out += ',';
    append_json_field(out, "mime", d.mime);
  }
  out += '}';
  return out;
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

std::string_view kind_text(const Options &options, const Described &d) {
  return (options.output == Output::mime && !d.error) ? d.mime : d.name;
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
  append_printable(out, kind_text(options, d));
  append_text_extras(out, options, db, extras);
  out += line_end(options);
}

}  // namespace cli
