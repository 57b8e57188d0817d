// Classifying a list of files with several workers while the lines come out
// in the order the files were given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "host/engine.h"

namespace cli {

// Writes one line per file to out. False when the output could not be written.
bool classify_all(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
                  std::FILE *out);

}  // namespace cli
