// The parts of a line that -k and -z add after the kind.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/report/report.h"
#include "engine/database/database.h"

namespace cli {

// As file(1) writes them: each further kind after "\012- " (-k), then the
// compressed file's own kind in parentheses, or with -i after
// " compressed-encoding=" (-z; nothing with -Z).
void append_text_extras(std::string &out, const Options &options, const host::Database &db,
                        const ReportExtras &extras);

// ,"also":[{"name":..,"mime":..,"charset":..},...] (-k, when more kinds
// apply) and ,"compressed":{"name":..,"mime":..,"charset":..} (-z; not with
// -Z).
void append_json_extras(std::string &out, const Options &options, const host::Database &db,
                        const ReportExtras &extras);

}  // namespace cli
