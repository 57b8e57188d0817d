// Tools for database authors: --explain, --lint, --list, --cookie and
// --check-cookie. Each returns the program's exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/database/database.h"
#include "engine/engine.h"
#include "engine/host/module.h"

namespace cli {

// A refused entry as "FILE:LINE:COLUMN: entry 'NAME': reason", placed at the
// value of the attribute the module refuses (at the entry when it is the
// entry as a whole, or when the database has no places).
std::string refusal_line(const host::Database &db, std::size_t index, const host::Refusal &refusal);

int explain(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
            std::FILE *out);
int lint(const host::Module &module, host::Database &db, std::FILE *out);
int list_entries(const host::Database &db, std::FILE *out);
int print_cookie(const host::Module &module, host::Database &db, const std::string &name, std::FILE *out);
int check_cookie(const host::Module &module, host::Database &db, const std::string &name,
                 const std::string &cookie, std::FILE *out);

}  // namespace cli
