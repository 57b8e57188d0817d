// The parts of a text line around the kind: the file's name with -b, -0 and
// -F applied, and the line's end.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.h"

namespace cli {

// The name a file is shown under: "/dev/stdin" for "-", as file(1) shows it.
std::string_view shown_name(std::string_view file);

// The name as append_printable writes it, then a NUL with -0, then the
// separator (-F, ':' by default) and a space unless -0 was given twice;
// nothing at all with -b.
void append_name_prefix(std::string &out, const Options &options, std::string_view file);

// A newline; a NUL when -0 was given twice.
char line_end(const Options &options);

}  // namespace cli
