// The command line of fns-classify.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// What each file's line gives: the kind's name; its MIME type and charset
// ("text/plain; charset=us-ascii"); the type alone; the charset alone; or a
// JSON object with all of them.
enum class Output { name, mime, mime_type, mime_encoding, json };

// file(1)'s tests that -e turns off, each as far as fns-classify has it.
struct Exclusions {
  bool soft = false;      // soft: every entry with a magic test, and the volume probes
  bool text = false;      // ascii, text: the entries that want text
  bool encoding = false;  // encoding: charsets (all are "binary")
  bool compress = false;  // compress: -z and -Z look inside nothing
  bool elf = false;       // elf: the details of ELF files past their header, and the type DF_1_PIE tells
  bool json = false;      // json: the entries of type application/json
  bool csv = false;       // csv: the entries of type text/csv
  bool operator==(const Exclusions &) const = default;
};

struct Options {
  std::vector<std::string> files;
  std::vector<std::string> lists;  // -f: files naming files, '-' for standard input
  // Where each list stands among the files: lists[i] is read after the
  // first list_at[i] files and before the rest (after all of them when
  // list_at has no place for it).
  std::vector<std::size_t> list_at;
  Output output = Output::name;
  bool brief = false;        // -b: no file name
  bool follow_links = false; // -L
  int bytes = 65536;
  unsigned jobs = 0;         // 0: one per core, at most 12
  std::string db;            // empty: the built-in database (TOML, or shared-mime-info XML)
  bool mime_info = false;    // the system's shared-mime-info database
  bool no_cache = false;     // --no-cache: --db and --mime-info read their sources, keep nothing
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
  bool preserve_date = false;    // -p: a file's access time is put back after it is read
  Exclusions exclude;            // -e, --exclude-quiet

  // Whole trees.
  bool recursive = false;        // -r: walk the directories given
  bool one_file_system = false;  // -x: stay on each directory's file system
  bool summary = false;          // --summary: counts and sizes of each kind instead of lines
  bool operator==(const Options &) const = default;
};

// Whether the lines of this output need each file's charset.
inline bool wants_charset(const Options &options) { return options.output != Output::name; }

// What the options given imply, as the command line settles them: -Z
// implies -z, -e compress turns both off, and the output flags give the
// output (-i being --mime-type and --mime-encoding together). The library's
// flags are settled the same way.
void settle(Options &o, bool mime, bool mime_type, bool mime_encoding, bool json);

// How argv is read: a command line of FILEs and flags that only turn one
// thing on is read directly, anything else by CLI11; with_cli11 reads every
// command line with CLI11 (tests compare the two).
enum class Reading { quickest, with_cli11 };

// Parses argv. On --help, or on a mistake (after writing why to standard
// error), returns no options and sets exit_code (0 for --help, 2 otherwise).
std::optional<Options> parse_options(int argc, char **argv, int &exit_code, Reading reading = Reading::quickest);

}  // namespace cli
