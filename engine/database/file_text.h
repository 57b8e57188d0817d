// A whole file read into memory with the system's calls, so that a failure
// keeps its reason (a directory opens, and only reading it tells that it is
// one). The databases are read this way.
#pragma once

#include <string>
#include <variant>

namespace host {

// The file's bytes, or the errno of what failed.
std::variant<std::string, int> read_file_text(const std::string &path);

}  // namespace host
