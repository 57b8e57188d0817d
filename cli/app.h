// One run of fns-classify once its options are parsed: load the database and
// the module, then classify the files or run one of the authoring tools.
#pragma once

#include <cstdio>

#include "cli/options.h"

namespace cli {

// How the run ends: the program's process ends right after it (the objects
// it built are left to the kernel), or the caller goes on (all is freed).
enum class Ending { caller_goes_on, process_exits };

// Writes results to out and complaints to standard error; returns the exit
// status (0 done, 1 a cookie that no longer agrees or a refused entry found
// by --lint, 2 trouble). Throws nothing: running out of memory is trouble too.
int run(const Options &options, std::FILE *out, Ending ending = Ending::caller_goes_on);

}  // namespace cli
