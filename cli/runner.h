// Classifying a list of files with several workers while the lines come out
// in the order the files were given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "host/engine.h"

namespace cli {

// Writes one line per file to out. False when the output could not be
// written. When unreadable is given, it tells whether some file could not
// be read (for -E).
bool classify_all(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
                  std::FILE *out, bool *unreadable = nullptr);

}  // namespace cli
