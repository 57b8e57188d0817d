// What a Debian binary package's ar members say, in the words file(1)
// uses: "Debian binary package (format 2.0), with control.tar.xz, data
// compression xz". The format is the debian-binary member's text, the
// control member's name follows it; the data member's name lies after the
// control member, whose size its header gives in decimal.
#pragma once

#include <optional>
#include <string>

#include "engine/describe/file_reads.h"

namespace host {

// Null when the file is not an ar archive whose first member is debian-binary.
std::optional<std::string> describe_deb(FileReads &file);

inline constexpr FileReads::Budget deb_budget{.reads = 4, .bytes = 64 * 1024};

}  // namespace host
