#include "cli/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/authoring.h"
#include "cli/builtin_types.h"
#include "cli/db_source.h"
#include "cli/exclusions.h"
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

// Appends the names of a list file, one a line, empty lines skipped; false
// (after saying why) when it cannot be read. Read with the system's calls so
// that a failure keeps its reason: a directory opens, and only reading it
// tells that it is one.
bool read_list(const std::string &list, std::vector<std::string> &files) {
  const bool standard_input = list == "-";
  const int fd = standard_input ? STDIN_FILENO : open(list.c_str(), O_RDONLY | O_CLOEXEC);
  const auto fail = [&list](int error) {
    std::fprintf(stderr, "fns-classify: cannot read the list %s (%s)\n", list.c_str(), std::strerror(error));
    return false;
  };
  if (fd < 0) return fail(errno);
  std::string pending;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      if (!standard_input) close(fd);
      return fail(error);
    }
    if (n == 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
      if (end > start) files.emplace_back(pending, start, end - start);
    pending.erase(0, start);
  }
  if (!standard_input) close(fd);
  if (!pending.empty()) files.push_back(std::move(pending));
  return true;
}

// The names to classify in the order given: the FILEs, each -f LIST's names
// where the -f stands among them. False when a list cannot be read.
bool gather_names(const Options &options, std::vector<std::string> &files) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < options.lists.size(); ++i) {
    // A list whose place is not given comes after the files.
    const std::size_t at = std::min(i < options.list_at.size() ? options.list_at[i] : options.files.size(),
                                    options.files.size());
    files.insert(files.end(), options.files.begin() + static_cast<std::ptrdiff_t>(next),
                 options.files.begin() + static_cast<std::ptrdiff_t>(at));
    next = std::max(next, at);
    if (!read_list(options.lists[i], files)) return false;
  }
  files.insert(files.end(), options.files.begin() + static_cast<std::ptrdiff_t>(next), options.files.end());
  return true;
}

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
  for (const std::size_t index : engine.refused()) {
    const std::string &message = engine.refusal_message(index);
    const auto &entry = db.entries()[index];
    std::fprintf(stderr, "fns-classify: %s:%d: the module refuses entry '%s'%s%s\n", db.source().c_str(), entry.line,
                 entry.name.c_str(), message.empty() ? "" : ": ", message.c_str());
  }
  return !engine.refused().empty();
}

int run_checked(const Options &options, std::FILE *out) {
  auto loaded = load_database(options);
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
  const host::Module module(path);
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

  std::vector<std::string> files;
  if (!gather_names(options, files)) return 2;

  const std::vector<bool> left_out = entries_left_out(db, options.exclude);
  const host::Engine engine(module, db, &left_out);
  if (options.explain) return explain(engine, options, files, out);
  if (report_refused(db, engine)) return 2;

  RunTotals totals;
  const bool to_terminal = isatty(fileno(out)) == 1;
  bool written = false;
  {
    Progress progress(progress_wanted(to_terminal && !options.summary));
    written = options.recursive ? classify_trees(engine, options, files, out, totals, progress)
                                : classify_all(engine, options, files, out, totals, progress);
  }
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

int run(const Options &options, std::FILE *out) {
  try {
    return run_checked(options, out);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "fns-classify: out of memory\n");
  } catch (const std::exception &error) {
    std::fprintf(stderr, "fns-classify: %s\n", error.what());
  }
  return 2;
}

}  // namespace cli
