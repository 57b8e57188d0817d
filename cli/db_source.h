// Which types database a run uses: the built-in one, a TOML file, a
// shared-mime-info XML file (--db, known by its mime-info root element), or
// the system's shared-mime-info (--mime-info), converted into entries.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/options.h"
#include "engine/database/database.h"
#include "engine/mimeinfo/mime_convert.h"

namespace cli {

struct LoadedDatabase {
  std::unique_ptr<host::Database> db;
  std::optional<host::MimeConversion> conversion;  // set for shared-mime-info
  std::string text;  // what --print-db writes (for a conversion, made only for --print-db)
};

// The database the options name; on failure, after writing one line that
// says why to standard error, none.
std::optional<LoadedDatabase> load_database(const Options &options);

// --lint's report of the rules a conversion left out, type by type, and its
// count; true when it left out any.
bool report_conversion(const host::MimeConversion &conversion, std::FILE *out);

}  // namespace cli
