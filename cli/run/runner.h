// Classifying a list of files with several workers while the lines come out
// in the order the files were given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run/name_feed.h"
#include "cli/options.h"
#include "cli/run/progress.h"
#include "cli/report/tally.h"
#include "engine/engine.h"

namespace cli {

// What a run found beside its lines.
struct RunTotals {
  bool unreadable = false;  // some file could not be read (for -E)
  Tally tally;              // --summary
};

// Writes one line per file to out as the names come (with --summary, adds
// the file to totals.tally instead). False when the output could not be
// written; a list that fails stops the run (names.failed() tells).
bool classify_all(const host::Engine &engine, const Options &options, NameFeed &names, std::FILE *out,
                  RunTotals &totals, Progress &progress);

// One file's line appended to text, or with --summary its kind added to
// tally. Returns whether -E counts the file as unreadable.
bool record(const host::Engine &engine, const Options &options, std::string_view file, const Looked &looked,
            std::uint64_t bytes, std::string &text, Tally &tally);

}  // namespace cli
