// Kinds a describer of the engine's says from the file's own headers (ELF:
// machine, linking, interpreter, notes, symbols), reading past the sample
// on the descriptor the sample came from.
#pragma once

#include "cli/inspect.h"
#include "host/engine.h"

namespace cli {

// When finding names an entry with a describer, fills its described line
// and MIME type from the file: sample is what was read of it, fd the open
// descriptor to read on (-1: the sample is all there is, as for data
// uncompressed by -z or a pipe). A file whose headers cannot be read keeps
// the entry's kind.
void add_header_details(const host::Engine &engine, Finding &finding, const Sample &sample, int fd);

}  // namespace cli
