// The command line of fns-classify.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// What each file's line gives: the kind's name; its MIME type and charset
// ("text/plain; charset=us-ascii"); the type alone; the charset alone; or a
// JSON object with all of them.
enum class Output { name, mime, mime_type, mime_encoding, json };

struct Options {
  std::vector<std::string> files;
  std::vector<std::string> lists;  // -f: files naming files, '-' for standard input
  Output output = Output::name;
  bool brief = false;        // -b: no file name
  bool follow_links = false; // -L
  int bytes = 65536;
  unsigned jobs = 0;         // 0: one per core
  std::string db;            // empty: the built-in database (TOML, or shared-mime-info XML)
  bool mime_info = false;    // the system's shared-mime-info database
  std::string module;        // empty: beside the program, then ../lib/fns_mgr/
  bool explain = false;
  bool lint = false;
  bool list = false;
  bool print_db = false;
  std::optional<std::string> cookie;                       // --cookie NAME
  std::optional<std::pair<std::string, std::string>> check_cookie;  // --check-cookie NAME COOKIE

  // The options of file(1) that scripts use, with its meanings.
  bool uncompress = false;       // -z: also name what a compressed file holds
  bool uncompress_only = false;  // -Z: name only what it holds (implies uncompress)
  bool special_files = false;    // -s: read block and character devices and FIFOs
  bool error_exit = false;       // -E: an unreadable file makes the exit status 1
  int print0 = 0;                // -0: a NUL after the name; given twice, NUL ends each line too
  std::string separator = ":";   // -F: between the name and the kind
  bool keep_going = false;       // -k: every kind that applies
  bool no_buffer = false;        // -n: each line written as soon as its file is done

  // Whole trees.
  bool recursive = false;        // -r: walk the directories given
  bool one_file_system = false;  // -x: stay on each directory's file system
  bool summary = false;          // --summary: counts and sizes of each kind instead of lines
};

// Whether the lines of this output need each file's charset.
inline bool wants_charset(const Options &options) { return options.output != Output::name; }

// Parses argv. On --help, or on a mistake (after writing why to standard
// error), returns no options and sets exit_code (0 for --help, 2 otherwise).
std::optional<Options> parse_options(int argc, char **argv, int &exit_code);

}  // namespace cli
