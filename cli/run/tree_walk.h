// -r: classifying whole trees on the workers, the lines in path order.
//
// Every FILE that is a directory (or a link to one) is walked; any other
// FILE is looked at as without -r. A directory's entries come out sorted by
// their names' bytes, each directory's files right after its name would
// sort, so the output never depends on the workers; it is written as soon as
// every line before it is done. Directories themselves get no line, only a
// directory that cannot be walked does (its reason, or a loop).
//
// The walk takes each entry's kind from the listing, so that a regular file
// is opened without a status call first (one is made where the file system
// gives no kind, and for links with -L), and opens everything relative to
// its directory's descriptor: no path is ever built for a system call, and
// no recursion either, so a tree of any depth is walked. Each worker opens
// in a descriptor table of its own the directories it needs, and what the
// workers hold ahead of the writer is bounded (docs/classifier.md).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run/progress.h"
#include "cli/run/runner.h"
#include "engine/engine.h"

namespace cli {

// Writes the trees' lines (or, with --summary, adds them to totals) in the
// order of roots. False when the output could not be written.
bool classify_trees(const host::Engine &engine, const Options &options, const std::vector<std::string> &roots,
                    std::FILE *out, RunTotals &totals, Progress &progress);

}  // namespace cli
