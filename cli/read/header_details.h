// Kinds a describer of the engine's says from the file's own headers (ELF:
// machine, linking, interpreter, notes, symbols), reading past the sample
// on the descriptor the sample came from.
#pragma once

#include "cli/options.h"
#include "cli/read/inspect.h"
#include "engine/describe/file_reads.h"
#include "engine/engine.h"

namespace cli {

// The reader past the sample for a file the classifier read: sample is what
// was read of it, fd the open descriptor to read on (-1: the sample is all
// there is, as for data uncompressed by -z), within budget.
// past_sample false: the sample alone is read, as if there were nothing past it.
host::FileReads file_reads_for(const Sample &sample, int fd, host::FileReads::Budget budget, bool past_sample = true);

// When finding names an entry with a describer, fills its described line
// and MIME type from the file, read through file_reads_for(sample, fd). A
// file whose headers cannot be read keeps the entry's kind. With -e elf only
// what the ELF header says follows the database's kind, as with file -e elf.
void add_header_details(const host::Engine &engine, const Options &options, Finding &finding, const Sample &sample,
                        int fd);

// True when finding names an X pixmap whose sample holds only the comment
// that opens one and no array ("[]") after it: a file cut short or text that
// merely starts so, which file(1) calls text, and so is it called here.
bool pixmap_without_array(const host::Engine &engine, const Finding &finding, const Sample &sample);

// True when finding names JSON, the sample is the whole file, and the file
// ends inside a string or with a bracket left open: a document cut short,
// which is no JSON (file(1) parses it whole and calls it text).
bool json_cut_short(const host::Engine &engine, const Finding &finding, const Sample &sample);

}  // namespace cli
