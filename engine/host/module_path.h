// Where the engine looks for fns_mgr.so when no path is given: beside the
// program, then in ../lib/fns_mgr/ relative to it (the installed layout).
#pragma once

#include <string>
#include <vector>

namespace host {

// The running program's file, from /proc/self/exe; empty if unknown.
std::string program_path();

// The directory of the running program, from /proc/self/exe; empty if unknown.
std::string program_directory();

// The places to try, in order, for a program in program_dir.
std::vector<std::string> module_candidates(const std::string &program_dir);

// The first candidate that exists, or empty when none does.
std::string find_module(const std::vector<std::string> &candidates);

}  // namespace host
