// A whole file read into memory with the system's calls, so that a failure
// keeps its reason (a directory opens, and only reading it tells that it is
// one). The databases are read this way, up to a bound: a database is read
// before any file is classified, and a device or an endless pipe given as
// one (--db /dev/zero) must end in an error, not in the memory running out.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace host {

// The most a database file may hold: the system's shared-mime-info
// database is a few megabytes, the built-in one a hundred kilobytes.
inline constexpr std::size_t max_database_bytes = std::size_t{64} << 20;

// The file's bytes, or the errno of what failed: EFBIG once it holds more
// than limit bytes. A FIFO is read as cat reads it: opening it waits for a
// writer.
std::variant<std::string, int> read_file_text(const std::string &path, std::size_t limit = max_database_bytes);

// What a failure of read_file_text says: the system's reason, or for EFBIG
// the bound that was passed.
std::string read_failure(int error, std::size_t limit = max_database_bytes);

}  // namespace host
