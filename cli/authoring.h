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

int explain(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
            std::FILE *out);
int lint(const host::Module &module, host::Database &db, std::FILE *out);
int list_entries(const host::Database &db, std::FILE *out);
int print_cookie(const host::Module &module, host::Database &db, const std::string &name, std::FILE *out);
int check_cookie(const host::Module &module, host::Database &db, const std::string &name,
                 const std::string &cookie, std::FILE *out);

}  // namespace cli
