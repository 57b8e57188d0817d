// What a JPEG file's own markers say, in the words file(1) uses: "JPEG image
// data, JFIF standard 1.01, aspect ratio, density 1x1, segment length 16,
// baseline, precision 8, 72x27, components 3". The JFIF header sits at a
// fixed place; the frame header (SOF) that gives the size lies after the
// tables, wherever the encoder put them, so the segments are walked to it.
//
// Every length comes from the file and is checked; the walk is bounded in
// segments and goes through a FileReads within its budget. A file whose
// frame header cannot be reached is described by what was read before it.
#pragma once

#include <optional>
#include <string>

#include "engine/describe/file_reads.h"

namespace host {

// Null when the file does not start with a JPEG start-of-image marker.
std::optional<std::string> describe_jpeg(FileReads &file);

// What one JPEG file may cost: its tables come first, in a few KiB.
inline constexpr FileReads::Budget jpeg_budget{.reads = 8, .bytes = 256 * 1024};

}  // namespace host
