// Writing one file's line: "FILE: NAME"; the MIME type and charset instead
// with -i, the type alone with --mime-type, the charset alone with
// --mime-encoding; no file name with -b; or a JSON object with --json.
#pragma once

#include <string>
#include <string_view>

#include "cli/inspect.h"
#include "cli/options.h"
#include "host/text.h"
#include "host/database.h"

namespace cli {

struct Described {
  std::string name;  // the kind, its {text} filled in
  std::string_view mime;
  std::string_view charset;  // "binary" for anything that is not text
  bool error = false;
};

// The name, MIME type and charset a finding stands for (the error text for
// an error).
Described describe(const host::Database &db, const Finding &finding);

// Whether the lines of this output need each file's charset.
inline bool wants_charset(const Options &options) {
  return options.output != Output::name;
}

// A kind with every {text} replaced by the text's description.
std::string fill_kind(std::string_view kind, const host::TextClass &text);

// Appends the finding's line, newline included.
void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding);

}  // namespace cli
