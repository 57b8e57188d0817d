// Runs a program with arguments and optional standard input, and hands back
// its exit status and what it wrote. A program that blocks for good (on a
// FIFO, say) is killed by a watchdog long after any run could have ended,
// which shows as status -1.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct Outcome {
  int status = -1;  // the exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;          // written to standard input
  std::string stdout_path;    // when set, standard output goes to this file (e.g. /dev/full)
  bool close_stdout = false;  // start with standard output closed
  std::string cwd;            // when set, the program runs in this directory
  // Run as user and group nobody when started as root, so that file
  // permissions apply; a program that cannot drop them exits with
  // cannot_drop_privileges.
  bool unprivileged = false;
  unsigned long address_space = 0;  // when set, the program's RLIMIT_AS in bytes
  unsigned long open_files = 0;     // when set, the program's RLIMIT_NOFILE (its soft limit)
  std::vector<std::pair<std::string, std::string>> environment;  // set in the program's environment
};

inline constexpr int cannot_drop_privileges = 125;

Outcome run(const std::string &program, const std::vector<std::string> &args, const RunOptions &how = {});

// fns-classify from the build.
Outcome classify(const std::vector<std::string> &args, const RunOptions &how = {});

// The output split into lines, without their newlines.
std::vector<std::string> lines(const std::string &text);

}  // namespace cli_test
