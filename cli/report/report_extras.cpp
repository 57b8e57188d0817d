#include "cli/report/report_extras.h"

#include "cli/report/json_text.h"
#include "cli/report/printable.h"

namespace cli {
namespace {

// file(1) joins the kinds with a newline and "- ", and writes the newline
// as \012 like every unprintable byte, so the line stays one line.
constexpr std::string_view further_kind = "\\012- ";

bool shows_container(const Options &options, const ReportExtras &extras) {
  return extras.container != nullptr && !options.uncompress_only;
}

void append_json_kind(std::string &out, const Described &d) {
  out += '{';
  append_json_kind_fields(out, d);
  out += '}';
}

}  // namespace

void append_text_extras(std::string &out, const Options &options, const host::Database &db,
                        const ReportExtras &extras) {
  for (const Finding &more : extras.more) {
    out += further_kind;
    append_kind_text(out, options, describe(db, more, extras.plain));
  }
  if (!shows_container(options, extras)) return;
  // file -z writes the compressed kind after the names and after the whole
  // MIME text (type and encoding), and after no other form of output.
  if (options.output == Output::name) {
    out += " (";
    append_kind_text(out, options, describe(db, *extras.container, extras.plain));
    out += ')';
  } else if (options.output == Output::mime) {
    out += " compressed-encoding=";
    append_kind_text(out, options, describe(db, *extras.container, extras.plain));
  }
}

void append_json_extras(std::string &out, const Options &options, const host::Database &db,
                        const ReportExtras &extras) {
  if (!extras.more.empty()) {
    out += ",\"also\":[";
    for (std::size_t i = 0; i < extras.more.size(); ++i) {
      if (i > 0) out += ',';
      append_json_kind(out, describe(db, extras.more[i]));
    }
    out += ']';
  }
  if (shows_container(options, extras)) {
    out += ",\"compressed\":";
    append_json_kind(out, describe(db, *extras.container, extras.plain));
  }
}

}  // namespace cli
