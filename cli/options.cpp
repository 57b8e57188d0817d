#include "cli/options.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

namespace cli {
namespace {

// file(1)'s test names for -e, each with the part of Exclusions it sets
// (null: fns-classify has no test of that name to turn off).
struct TestName {
  std::string_view name;
  bool Exclusions::*part;
};
constexpr TestName test_names[] = {
    {"apptype", nullptr},  {"ascii", &Exclusions::text},       {"cdf", nullptr},
    {"compress", &Exclusions::compress}, {"csv", &Exclusions::csv}, {"elf", &Exclusions::elf},
    {"encoding", &Exclusions::encoding}, {"json", &Exclusions::json}, {"soft", &Exclusions::soft},
    {"tar", nullptr},      {"text", &Exclusions::text},        {"tokens", nullptr},
};

// Sets what the test names turn off; false (after saying why) on a name that
// is none of file(1)'s, unless quiet.
bool exclude(const std::vector<std::string> &names, bool quiet, Exclusions &out) {
  for (const std::string &name : names) {
    const auto *found = std::find_if(std::begin(test_names), std::end(test_names),
                                     [&](const TestName &t) { return t.name == name; });
    if (found == std::end(test_names)) {
      if (quiet) continue;
      std::string known;
      for (const auto &t : test_names) known.append(known.empty() ? "" : ", ").append(t.name);
      std::fprintf(stderr, "fns-classify: -e: unknown test '%s' (the tests are %s)\nRun with --help for more information.\n",
                   name.c_str(), known.c_str());
      return false;
    }
    if (found->part != nullptr) out.*(found->part) = true;
  }
  return true;
}

// file(1)'s options that fns-classify does not offer, each with the reason,
// refused rather than ignored: a script that gives one expects its effect.
struct Refused {
  const char *names;
  const char *value;  // the value's name; null for a flag
  const char *why;
};
constexpr Refused refused_options[] = {
    {"-m,--magic-file", "LIST", "file(1)'s magic files; a types database is --db FILE or --mime-info"},
    {"-C,--compile", nullptr, "file(1)'s compiled magic; a types database needs no compiling"},
    {"-c,--checking-printout", nullptr, "file(1)'s parsed magic; --list and --lint show a types database"},
    {"-l", nullptr, "file(1)'s magic strengths; entries are tried in the database's order, which --list shows"},
    {"-P,--parameter", "NAME=VALUE", "file(1)'s limits; the sample's size is --bytes N"},
    {"-d,--debug", nullptr, "file(1)'s debugging of its magic; --explain shows the search through the database"},
    {"--apple", nullptr, "a types database holds no Apple creator and type codes"},
    {"--extension", nullptr, "a types database holds no lists of extensions"},
    {"--raw", nullptr, "text lines always write unprintable bytes as \\ooo; --json gives names exactly"},
};

// The output flags, settled once the command line is read.
struct OutputFlags {
  bool mime = false, mime_type = false, mime_encoding = false, json = false;
};

// The flags that only turn one thing on, touch no other option and may be
// given any number of times, as they are spelled in full: a command line of
// these and FILEs alone means what CLI11 would make of it, and is read
// without building its parser, which took a fifth of a start (CLI11 checks
// every option added against all the others). Anything else, an '=' or a
// cluster such as -bi included, goes to CLI11. Both members null: accepted
// and without effect.
struct PlainFlag {
  std::string_view spelling;
  bool Options::*option;
  bool OutputFlags::*output;
};
constexpr PlainFlag plain_flags[] = {
    {"-b", &Options::brief, nullptr},
    {"--brief", &Options::brief, nullptr},
    {"-i", nullptr, &OutputFlags::mime},
    {"--mime", nullptr, &OutputFlags::mime},
    {"--mime-type", nullptr, &OutputFlags::mime_type},
    {"--mime-encoding", nullptr, &OutputFlags::mime_encoding},
    {"--mime-info", &Options::mime_info, nullptr},
    {"--no-cache", &Options::no_cache, nullptr},
    {"-z", &Options::uncompress, nullptr},
    {"--uncompress", &Options::uncompress, nullptr},
    {"-Z", &Options::uncompress_only, nullptr},
    {"--uncompress-noreport", &Options::uncompress_only, nullptr},
    {"-s", &Options::special_files, nullptr},
    {"--special-files", &Options::special_files, nullptr},
    {"-E", &Options::error_exit, nullptr},
    {"-k", &Options::keep_going, nullptr},
    {"--keep-going", &Options::keep_going, nullptr},
    {"-n", &Options::no_buffer, nullptr},
    {"--no-buffer", &Options::no_buffer, nullptr},
    {"-p", &Options::preserve_date, nullptr},
    {"--preserve-date", &Options::preserve_date, nullptr},
    {"-N", nullptr, nullptr},
    {"--no-pad", nullptr, nullptr},
    {"-S", nullptr, nullptr},
    {"--no-sandbox", nullptr, nullptr},
};

// Reads a command line of plain flags and FILEs; false, with o and flags
// as they may then be, on anything else.
bool read_plainly(int argc, char **argv, Options &o, OutputFlags &flags) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-') {
      o.files.emplace_back(arg);
      continue;
    }
    const auto *found = std::find_if(std::begin(plain_flags), std::end(plain_flags),
                                     [&](const PlainFlag &f) { return f.spelling == arg; });
    if (found == std::end(plain_flags)) return false;
    if (found->option != nullptr) o.*(found->option) = true;
    if (found->output != nullptr) flags.*(found->output) = true;
  }
  return true;
}

// The whole command line with CLI11: false (after saying why, with
// exit_code set) on --help, --version or a mistake.
bool read_with_cli11(int argc, char **argv, Options &o, OutputFlags &flags, int &exit_code);

}  // namespace

void settle(Options &o, bool mime, bool mime_type, bool mime_encoding, bool json) {
  if (o.uncompress_only) o.uncompress = true;
  // -e compress: compressed files are named as they are.
  if (o.exclude.compress) o.uncompress = o.uncompress_only = false;
  const bool type = mime || mime_type, encoding = mime || mime_encoding;
  o.output = json                 ? Output::json
             : type && encoding ? Output::mime
             : type             ? Output::mime_type
             : encoding         ? Output::mime_encoding
                                : Output::name;
}

namespace {

bool read_with_cli11(int argc, char **argv, Options &o, OutputFlags &flags, int &exit_code) {
  CLI::App app{"Names the kind of each FILE from a types database, as file(1) does.", "fns-classify"};
  // -h is file(1)'s --no-dereference; help is --help alone.
  app.set_help_flag("--help", "print this help and exit");
  app.add_option("files", o.files, "files to classify")->type_name("FILE");
  // One LIST for each -f, read where it stands among the FILEs.
  auto *files_from = app.add_option("-f,--files-from", o.lists,
                                    "read the names to classify from LIST, one a line ('-': standard input), "
                                    "where it stands among the FILEs")
                         ->type_name("LIST")
                         ->allow_extra_args(false)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("-b,--brief", o.brief, "do not prefix lines with the file name");
  auto *mime_flag = app.add_flag("-i,--mime", flags.mime, "print the MIME type and charset instead of the kind's name");
  auto *type_flag = app.add_flag("--mime-type", flags.mime_type, "print the MIME type alone");
  auto *encoding_flag = app.add_flag("--mime-encoding", flags.mime_encoding, "print the MIME charset alone");
  auto *json_flag =
      app.add_flag("--json", flags.json, "one JSON object a line: file, name, mime, charset (or file, error)");
  // As with file(1), -i is --mime-type and --mime-encoding together.
  for (auto *flag : {mime_flag, type_flag, encoding_flag}) json_flag->excludes(flag);
  bool dereference_given = false, no_dereference_given = false, no_pad = false;
  auto *dereference = app.add_flag("-L,--dereference", dereference_given, "follow symbolic links");
  app.add_option("--bytes", o.bytes,
                 "the window text is judged on (default 65536); other files are read in their first 4096 bytes "
                 "and where their headers point")
      ->check(CLI::Range(0, 1 << 30))
      ->type_name("N");
  app.add_option("-j,--jobs", o.jobs, "parallel workers (default: one per core, at most 12)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  auto *db = app.add_option("--db", o.db,
                            "use this types database instead of the built-in one: TOML, or a shared-mime-info XML file")
                 ->type_name("FILE");
  app.add_flag("--mime-info", o.mime_info,
               "use the system's shared-mime-info database (mime/packages/*.xml under $XDG_DATA_HOME and "
               "$XDG_DATA_DIRS)")
      ->excludes(db);
  app.add_flag("--no-cache", o.no_cache,
               "read --db's or --mime-info's database from its sources each time, and keep no compiled copy "
               "(in $FNS_CLASSIFY_CACHE_DIR, else $XDG_CACHE_HOME/fns-classify or ~/.cache/fns-classify)");
  app.add_option("--module", o.module, "load the module from PATH")->type_name("PATH");
  auto *explain = app.add_flag("--explain", o.explain, "tell, for each file, every entry tried and why it failed");
  auto *lint = app.add_flag("--lint", o.lint, "build every entry and report those the module refuses");
  auto *list = app.add_flag("--list", o.list, "list the database's entries in order");
  auto *print_db =
      app.add_flag("--print-db", o.print_db, "write the database (the built-in one, or --db's, or --mime-info's) as TOML");
  std::string cookie_name;
  auto *cookie = app.add_option("--cookie", cookie_name, "print the cookie of entry NAME")->type_name("NAME");
  std::vector<std::string> check;
  auto *check_cookie = app.add_option("--check-cookie", check, "tell whether entry NAME agrees with COOKIE")
                           ->expected(2)
                           ->type_name("NAME COOKIE");

  // The options of file(1) that scripts use.
  app.set_version_flag("-v,--version", "fns-classify " FNS_VERSION, "print the version and exit");
  auto *no_dereference =
      app.add_flag("-h,--no-dereference", no_dereference_given, "do not follow symbolic links (the default)");
  app.add_flag("-z,--uncompress", o.uncompress, "also name what a compressed file holds: KIND (COMPRESSED KIND)");
  app.add_flag("-Z,--uncompress-noreport", o.uncompress_only, "name only what a compressed file holds");
  app.add_flag("-s,--special-files", o.special_files, "read block and character devices and FIFOs as files");
  app.add_flag("-E", o.error_exit, "a file that cannot be read is an error: 'ERROR: ' before it, exit status 1");
  app.add_flag("-0,--print0", o.print0, "a NUL after each file name; given twice, a NUL instead of ': ' and newline");
  app.add_option("-F,--separator", o.separator, "write STRING between the name and the kind (default ':')")
      ->type_name("STRING");
  app.add_flag("-N,--no-pad", no_pad, "accepted for file(1)'s sake: results are never padded");
  app.add_flag("-k,--keep-going", o.keep_going, "every kind that applies, most refined first, joined by '\\012- '");
  app.add_flag("-n,--no-buffer", o.no_buffer, "write each line as soon as its file is done");
  app.add_flag("-p,--preserve-date", o.preserve_date, "put back each file's access time after reading it");
  std::vector<std::string> excluded, excluded_quietly;
  app.add_option("-e,--exclude", excluded,
                 "turn off file(1)'s test TEST: apptype, ascii, cdf, compress, csv, elf, encoding, json, soft, tar, "
                 "text, tokens (those fns-classify has: see the manual page)")
      ->type_name("TEST")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--exclude-quiet", excluded_quietly, "as -e, but an unknown TEST is ignored")
      ->type_name("TEST")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  bool no_sandbox = false;
  app.add_flag("-S,--no-sandbox", no_sandbox, "accepted for file(1)'s sake: there is no sandbox to turn off");

  // file(1)'s options that are not offered: listed, and refused with why.
  std::vector<std::pair<const CLI::Option *, const Refused *>> refusals;
  for (const Refused &r : refused_options) {
    static std::string ignored_value;
    const std::string help = std::string("not offered: ") + r.why;
    CLI::Option *option = r.value != nullptr ? app.add_option(r.names, ignored_value, help)->type_name(r.value)
                                             : app.add_flag(r.names, help);
    option->group("Options of file(1) not offered");
    refusals.emplace_back(option, &r);
  }

  // Whole trees.
  auto *recursive = app.add_flag(
      "-r,--recursive", o.recursive,
      "classify every file in each directory given (default: '.'), in path order");
  app.add_flag("-x,--one-file-system", o.one_file_system, "with -r, do not walk into other file systems");
  auto *summary = app.add_flag("--summary", o.summary,
                               "the count and total size of each kind, largest first, instead of a line a file");
  for (auto *flag : {recursive, summary}) flag->excludes(explain);

  for (auto *tool : {lint, list, print_db, cookie, check_cookie})
    for (auto *other : {explain, lint, list, print_db, cookie, check_cookie, recursive, summary})
      if (tool != other) tool->excludes(other);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    if (error.get_exit_code() == 0) {  // --help, --version
      exit_code = app.exit(error);
    } else {
      // Worded like the program's other complaints, its name first.
      std::fprintf(stderr, "fns-classify: %s\nRun with --help for more information.\n", error.what());
      exit_code = 2;
    }
    return false;
  }
  for (const auto &[option, why] : refusals) {
    if (option->count() == 0) continue;
    std::fprintf(stderr, "fns-classify: %s is not offered: %s\n", option->get_name().c_str(), why->why);
    exit_code = 2;
    return false;
  }
  if (!exclude(excluded, false, o.exclude) || !exclude(excluded_quietly, true, o.exclude)) {
    exit_code = 2;
    return false;
  }
  // Where each -f stands: the FILEs given before it.
  {
    const CLI::Option *files_option = app.get_option("files");
    std::size_t files_seen = 0;
    for (const CLI::Option *given : app.parse_order()) {
      if (given == files_option) ++files_seen;
      if (given == files_from) o.list_at.push_back(files_seen);
    }
  }
  // As in file(1): links are followed when POSIXLY_CORRECT is set, and the
  // last of -L and -h decides.
  o.follow_links = std::getenv("POSIXLY_CORRECT") != nullptr;
  for (const CLI::Option *given : app.parse_order())
    if (given == dereference || given == no_dereference) o.follow_links = given == dereference;
  if (!cookie_name.empty() || cookie->count() > 0) o.cookie = cookie_name;
  if (check.size() == 2) o.check_cookie = std::make_pair(check[0], check[1]);
  return true;
}

}  // namespace

std::optional<Options> parse_options(int argc, char **argv, int &exit_code, Reading reading) {
  Options o;
  OutputFlags flags;
  if (reading == Reading::with_cli11 || !read_plainly(argc, argv, o, flags)) {
    o = Options{};
    flags = OutputFlags{};
    if (!read_with_cli11(argc, argv, o, flags, exit_code)) return std::nullopt;
  } else {
    // As in file(1): links are followed when POSIXLY_CORRECT is set.
    o.follow_links = std::getenv("POSIXLY_CORRECT") != nullptr;
  }
  settle(o, flags.mime, flags.mime_type, flags.mime_encoding, flags.json);
  const bool tool = o.lint || o.list || o.print_db || o.cookie || o.check_cookie;
  // As grep -r and fd do, a walk without a directory walks this one.
  if (o.recursive && o.files.empty() && o.lists.empty()) o.files.emplace_back(".");
  if (!tool && o.files.empty() && o.lists.empty()) {
    std::fprintf(stderr, "fns-classify: no FILE given\nRun with --help for more information.\n");
    exit_code = 2;
    return std::nullopt;
  }
  if (tool && (!o.files.empty() || !o.lists.empty())) {
    std::fprintf(stderr, "fns-classify: --lint, --list, --print-db, --cookie and --check-cookie take no FILE\n");
    exit_code = 2;
    return std::nullopt;
  }
  if (o.jobs == 0) {
    // The cores this process may run on, which taskset can narrow, up to
    // the workers that still make a run faster: on 15 cores lists and walks
    // were fastest with 10 to 12 workers, and a walk slower with 14 or 15,
    // each worker more adding kernel time (docs/benchmarks.md).
    constexpr int workers_that_scale = 12;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    o.jobs = static_cast<unsigned>(std::clamp(usable, 1, workers_that_scale));
  }
  return o;
}

}  // namespace cli
