#include "cli/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/authoring.h"
#include "cli/builtin_types.h"
#include "cli/db_source.h"
#include "cli/exclusions.h"
#include "cli/heap_pages.h"
#include "cli/run/name_feed.h"
#include "cli/run/progress.h"
#include "cli/run/runner.h"
#include "cli/report/tally.h"
#include "cli/run/tree_walk.h"
#include "engine/database/database.h"
#include "engine/engine.h"
#include "engine/host/module.h"
#include "engine/host/module_path.h"

namespace cli {
namespace {

std::string module_path(const Options &options) {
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

// A refused entry would never apply and its files would silently get a
// later entry's name, so a run that classifies stops before reading any file.
// --explain goes on: it shows each refused entry as skipped.
bool report_refused(const host::Database &db, const host::Engine &engine) {
  for (const std::size_t index : engine.refused())
    std::fprintf(stderr, "fns-classify: %s\n", refusal_line(db, index, *engine.refusal(index)).c_str());
  return !engine.refused().empty();
}

// What a run builds that lives until it ends: the database, the module and
// the engine, in the order they are made (and undone in reverse).
struct RunObjects {
  std::optional<LoadedDatabase> loaded;
  std::optional<host::Module> module;
  std::optional<host::Engine> engine;
};

int run_checked(const Options &options, std::FILE *out, RunObjects &objects) {
  const auto &loaded = objects.loaded = load_database(options);
  if (!loaded) return 2;
  if (options.print_db) {
    const std::string &text = loaded->text;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
      std::fprintf(stderr, "fns-classify: cannot write the output (%s)\n", std::strerror(errno));
      return 2;
    }
    return 0;
  }
  host::Database &db = *loaded->db;
  // Listing the entries reads the database alone.
  if (options.list) return list_entries(db, out);

  const std::string path = module_path(options);
  if (path.empty()) return 2;
  const host::Module &module = objects.module.emplace(path);
  if (!module.loaded()) {
    std::fprintf(stderr, "fns-classify: cannot load the module: %s\n", module.error().c_str());
    return 2;
  }

  if (options.lint) {
    const bool left_out = loaded->conversion && report_conversion(*loaded->conversion, out);
    const int status = lint(module, db, out);
    return status == 0 && left_out ? 1 : status;
  }
  if (options.cookie) return print_cookie(module, db, *options.cookie, out);
  if (options.check_cookie)
    return check_cookie(module, db, options.check_cookie->first, options.check_cookie->second, out);

  NameFeed names(options.files, options.lists, options.list_at);
  if (!names.opened()) return 2;

  const std::vector<bool> left_out = entries_left_out(db, options.exclude);
  const host::Engine &engine = objects.engine.emplace(module, db, &left_out, host::Building::when_needed);
  if (options.explain) {
    const std::vector<std::string> files = names.rest();
    return names.failed() ? 2 : explain(engine, options, files, out);
  }
  if (report_refused(db, engine)) return 2;
  heap_start_up_done();

  RunTotals totals;
  const bool to_terminal = isatty(fileno(out)) == 1;
  bool written = false;
  {
    Progress progress(progress_wanted(to_terminal && !options.summary));
    if (options.recursive) {
      // The roots of the walks, which are few.
      const std::vector<std::string> roots = names.rest();
      written = !names.failed() && classify_trees(engine, options, roots, out, totals, progress);
    } else {
      written = classify_all(engine, options, names, out, totals, progress);
    }
  }
  // The reason was written when the list failed.
  if (names.failed()) return 2;
  if (written && options.summary) {
    const std::string summary = summary_text(options, totals.tally, to_terminal);
    written = std::fwrite(summary.data(), 1, summary.size(), out) == summary.size() && std::fflush(out) == 0;
  }
  if (!written) {
    std::fprintf(stderr, "fns-classify: cannot write the output (%s)\n", std::strerror(errno));
    return 2;
  }
  // -E: the run goes on past a file that cannot be read, as file(1)'s does,
  // and its status says so.
  return options.error_exit && totals.unreadable ? 1 : 0;
}

}  // namespace

int run(const Options &options, std::FILE *out, Ending ending) {
  try {
    auto objects = std::make_unique<RunObjects>();
    const int status = run_checked(options, out, *objects);
    if (ending == Ending::process_exits) {
      // Freeing the database and the engine, tens of thousands of
      // allocations one by one, costs more than a short run's work; the
      // kernel takes the whole heap back at once. Kept reachable, so that
      // leak checkers see no leak.
      static auto *const kept = new std::vector<RunObjects *>;
      kept->push_back(objects.release());
    }
    return status;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "fns-classify: out of memory\n");
  } catch (const std::exception &error) {
    std::fprintf(stderr, "fns-classify: %s\n", error.what());
  }
  return 2;
}

}  // namespace cli
