// Writing one file's line: "FILE: NAME"; the MIME type and charset instead
// with -i, the type alone with --mime-type, the charset alone with
// --mime-encoding; no file name with -b; or a JSON object with --json.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/read/inspect.h"
#include "cli/options.h"
#include "engine/text/text.h"
#include "engine/database/database.h"

namespace cli {

struct Described {
  Described(std::string_view name_, std::string_view mime_, std::string_view charset_, bool error_ = false)
      : name(name_), mime(mime_), charset(charset_), error(error_) {}
  // A kind that had to be rendered: held here, name pointing at it.
  struct Rendered {};
  Described(Rendered, std::string rendered_, std::string_view mime_, std::string_view charset_)
      : mime(mime_), charset(charset_), rendered(std::move(rendered_)) {
    name = rendered;
  }
  // Never copied nor moved, so that name stays pointing at rendered.
  Described(const Described &) = delete;
  Described &operator=(const Described &) = delete;
  ~Described() = default;

  // The kind, its {text} filled in. Most kinds are text the finding or the
  // database already hold: only a view of it is taken, since a copy for
  // each file was a good part of the allocations made per file.
  std::string_view name;
  std::string_view mime;
  std::string_view charset;  // "binary" for anything that is not text
  bool error = false;
  std::string rendered;
};

// The name, MIME type and charset a finding stands for (the error text for
// an error); it may point into finding and db, which must outlive it. plain: the kind without the parts that show values and without
// additions, which is how the summary counts kinds.
Described describe(const host::Database &db, const Finding &finding, bool plain = false);

// The one place a finding becomes the text of a line: its name; its MIME
// type and charset with -i; the type alone with --mime-type; the charset
// alone with --mime-encoding; the reason for an error. Appended as
// append_printable writes it.
void append_kind_text(std::string &out, const Options &options, const Described &d);

// "name":..,"mime":..,"charset":.. for a finding that is no error, each
// through append_json_field.
void append_json_kind_fields(std::string &out, const Described &d);

// What a line holds beyond its one finding (nothing when the options that
// add it are off).
struct ReportExtras {
  std::span<const Finding> more;       // -k: the other kinds that apply
  const Finding *container = nullptr;  // -z: the compressed file's own kind
  bool plain = false;                  // the kinds as describe() gives them plain
};

// What a text line holds between the name (and -E's "ERROR: ") and its end:
// the kind's text, then the extras. The library's text for a file is this.
void append_line_body(std::string &out, const Options &options, const host::Database &db, const Described &d,
                      const ReportExtras &extras);

// Appends the finding's line, newline included.
void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding, const ReportExtras &extras = {});

}  // namespace cli
