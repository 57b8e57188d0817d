// fns-classify: names the kind of each file from a types database, with the
// files-namespace module loaded as the host engine loads it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/authoring.h"
#include "cli/builtin_types.h"
#include "cli/options.h"
#include "cli/runner.h"
#include "host/database.h"
#include "host/engine.h"
#include "host/module.h"
#include "host/module_path.h"

namespace {

// Appends the names of a list file, one a line; false when it cannot be read.
bool read_list(const std::string &list, std::vector<std::string> &files) {
  std::ifstream file;
  std::istream *in = &std::cin;
  if (list != "-") {
    file.open(list);
    if (!file) {
      std::fprintf(stderr, "fns-classify: cannot read the list %s (%s)\n", list.c_str(), std::strerror(errno));
      return false;
    }
    in = &file;
  }
  for (std::string line; std::getline(*in, line);)
    if (!line.empty()) files.push_back(std::move(line));
  if (in->bad()) {
    std::fprintf(stderr, "fns-classify: cannot read the list %s\n", list.c_str());
    return false;
  }
  return true;
}

std::string module_path(const cli::Options &options) {
  if (!options.module.empty()) return options.module;
  const auto candidates = host::module_candidates(host::program_directory());
  std::string found = host::find_module(candidates);
  if (found.empty()) {
    std::string tried;
    for (const auto &c : candidates) tried += (tried.empty() ? "" : ", ") + c;
    std::fprintf(stderr, "fns-classify: fns_mgr.so not found (looked for %s); use --module PATH\n", tried.c_str());
  }
  return found;
}

int run(const cli::Options &options) {
  if (options.print_db) {
    const auto text = cli::builtin_types();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) return 2;
    return 0;
  }

  auto loaded = options.db.empty() ? host::Database::parse(cli::builtin_types(), cli::builtin_types_source)
                                   : host::Database::load(options.db);
  if (auto *error = std::get_if<host::DatabaseError>(&loaded)) {
    std::fprintf(stderr, "fns-classify: %s\n", error->message().c_str());
    return 2;
  }
  host::Database &db = *std::get<std::unique_ptr<host::Database>>(loaded);

  const std::string path = module_path(options);
  if (path.empty()) return 2;
  const host::Module module(path);
  if (!module.loaded()) {
    std::fprintf(stderr, "fns-classify: cannot load the module: %s\n", module.error().c_str());
    return 2;
  }

  if (options.lint) return cli::lint(module, db, stdout);
  if (options.list) return cli::list_entries(db, stdout);
  if (options.cookie) return cli::print_cookie(module, db, *options.cookie, stdout);
  if (options.check_cookie)
    return cli::check_cookie(module, db, options.check_cookie->first, options.check_cookie->second, stdout);

  std::vector<std::string> files = options.files;
  for (const auto &list : options.lists)
    if (!read_list(list, files)) return 2;

  const host::Engine engine(module, db);
  if (options.explain) return cli::explain(engine, options, files, stdout);

  // Lines are written in large blocks, not one by one.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  if (!cli::classify_all(engine, options, files, stdout)) {
    std::fprintf(stderr, "fns-classify: cannot write the output (%s)\n", std::strerror(errno));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int status = 0;
  const auto options = cli::parse_options(argc, argv, status);
  if (!options) return status;
  try {
    return run(*options);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "fns-classify: %s\n", error.what());
    return 2;
  }
}
