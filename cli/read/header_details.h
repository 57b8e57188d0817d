// Kinds a describer of the engine's says from the file's own headers (ELF:
// machine, linking, interpreter, notes, symbols), reading past the sample
// on the descriptor the sample came from.
#pragma once

#include "cli/read/inspect.h"
#include "engine/engine.h"
#include "engine/details/file_reader.h"

namespace cli {

// The reader past the sample for a file the classifier read: sample is what
// was read of it, fd the open descriptor to read on (-1: the sample is all
// there is, as for data uncompressed by -z). Everything that reads a file's
// bytes beyond its sample (describers, values the database reads at an
// offset the file stores) goes through one such reader a file, so that the
// budget holds for the file as a whole.
host::FileReader file_reader_for(const Sample &sample, int fd);

// When finding names an entry with a describer, fills its described line
// and MIME type from the file, read through file_reader_for(sample, fd). A
// file whose headers cannot be read keeps the entry's kind.
void add_header_details(const host::Engine &engine, Finding &finding, const Sample &sample, int fd);

}  // namespace cli
