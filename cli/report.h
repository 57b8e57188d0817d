// Writing one file's line: "FILE: NAME", the MIME type instead with -i, no
// file name with -b, or a JSON object with --json.
#pragma once

#include <span>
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

// A finding's text in a line: its name, or its MIME type with -i.
std::string_view kind_text(const Options &options, const Described &d);

// What a line holds beyond its one finding (nothing when the options that
// add it are off).
struct ReportExtras {
  std::span<const Finding> more;       // -k: the other kinds that apply
  const Finding *container = nullptr;  // -z: the compressed file's own kind
};

// Appends the finding's line, newline included.
void append_report(std::string &out, const Options &options, const host::Database &db, std::string_view file,
                   const Finding &finding, const ReportExtras &extras = {});

}  // namespace cli
