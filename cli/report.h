// Writing one file's line: "FILE: NAME", the MIME type instead with -i, no
// file name with -b, or a JSON object with --json.
#pragma once

#include <string>
#include <string_view>

#include "cli/inspect.h"
#include "cli/options.h"
#include "host/database.h"

namespace cli {

struct Described {
  std::string_view name;
  std::string_view mime;
  bool error = false;
};

// The name and MIME type a finding stands for (the error text for an error).
Described describe(const host::Database &db, const Finding &finding);

// Appends the finding's line, newline included.
void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding);

}  // namespace cli
