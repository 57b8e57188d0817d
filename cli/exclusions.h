// -e: which of the database's entries file(1)'s test names turn off.
#pragma once

#include <vector>

#include "cli/options.h"
#include "engine/database/database.h"

namespace cli {

// One flag per entry: true for those the exclusions turn off (soft: every
// entry with a magic test; ascii, text: those that want text; json, csv:
// those of that MIME type). Empty when none is.
std::vector<bool> entries_left_out(const host::Database &db, const Exclusions &exclude);

}  // namespace cli
