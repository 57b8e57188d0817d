// The matcher's figures, all through the module's table on blocks that build
// made: the repeated adversarial families (and the plain reference where it
// finishes at all), the families built around sets that a range stretches,
// each on three names, the slowest patterns of at most 255 bytes found, what
// build costs (time, peak memory, block size) on long patterns of the
// families that once made it superlinear, and ordinary entries beside
// glibc's fnmatch.
//   build/bench_matcher --benchmark_filter=Adversarial
//   build/bench_matcher --benchmark_filter=Stretch
//   build/bench_matcher --benchmark_filter=Slowest
//   build/bench_matcher --benchmark_filter=Build
//   build/bench_matcher --benchmark_filter=Typical
#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/host/module.h"
#include "engine/host/namespace.h"
#include "module/pattern/fns_match.h"
#include "tests/module/matcher/adversarial_patterns.h"
#include "tests/reference/reference_match.h"

namespace {

using fns_test::name_of;
using fns_test::rep;

host::Module &loaded_module() {
  static host::Module module{FNS_MODULE_PATH};
  if (!module.loaded()) {
    std::fprintf(stderr, "cannot load %s: %s\n", FNS_MODULE_PATH, module.error().c_str());
    std::exit(2);
  }
  return module;
}

// A name-only entry built by the module, as an engine keeps it.
class built_entry {
 public:
  explicit built_entry(const std::string &pattern) : ns_(host::files_attributes()) {
    host::Entry &entry = ns_.add_entry("entry");
    ns_.set(entry, "FNS_FILENAME", pattern);
    built_ = loaded_module().build()(&ns_, &entry, &block_, &length_) == 0;
  }
  ~built_entry() { std::free(block_); }
  built_entry(const built_entry &) = delete;
  built_entry &operator=(const built_entry &) = delete;
  bool built() const { return built_; }
  void *block() const { return block_; }
  int32_t length() const { return length_; }

 private:
  host::Namespace ns_;
  void *block_ = nullptr;
  int32_t length_ = 0;
  bool built_ = false;
};

// match through the module's table, with a count of 1.
void run_module_match(benchmark::State &state, const std::string &pattern, const std::string &name) {
  const built_entry entry{pattern};
  if (!entry.built()) {
    state.SkipWithError("build refused the pattern");
    return;
  }
  const host::match_fn match = loaded_module().match();
  void *argv[3] = {const_cast<char *>(name.c_str()), nullptr, nullptr};
  int value = 0;
  void *slot = nullptr;
  int32_t result = 0;
  for (auto _ : state) {
    result = match(1, argv, nullptr, entry.block(), &value, &slot);
    benchmark::DoNotOptimize(result);
  }
  state.counters["applies"] = result == 0 ? 1 : 0;
  state.counters["pattern_bytes"] = static_cast<double>(pattern.size());
}

void run_reference(benchmark::State &state, const std::string &pattern, const std::string &name) {
  int result = 0;
  for (auto _ : state) {
    result = fns_reference::fns_match(name.c_str(), pattern.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.counters["applies"] = result != 0 ? 1 : 0;
}

// A repeated family: a unit repeated k times, a last piece that the name
// never has, and the bytes its names are made of.
struct family {
  const char *label;
  std::string unit;
  std::string last;
  std::string name_bytes;
  std::size_t small_k;  // the size named in the family's description
  std::size_t large_k;  // about 1 KiB of pattern
};

const std::vector<family> &families() {
  static const std::vector<family> all = {
      {"many_stars", "*a", "*b", "a", 7, 500},
      {"star_runs", "*", "b", "a", 8, 1000},
      {"alternations", "{a,aa}", "b", "a", 8, 170},
      {"stars_and_groups", "*{a,b}", "c", "ab", 6, 170},
      {"nested_groups", "{*{a,*{a,b}}}", "c", "ab", 4, 78},
      {"bracket_sets", "*[a-z]", "0", "a", 6, 170},
  };
  return all;
}

void register_repeated() {
  for (const family &f : families()) {
    for (const bool large : {false, true}) {
      const std::size_t k = large ? f.large_k : f.small_k;
      const std::string pattern = rep(f.unit, k).append(f.last);
      for (const std::size_t n : {16, 32, 64, 128, 255}) {
        const std::string name = name_of(f.name_bytes, n);
        const std::string label = std::string("Adversarial/") + f.label + "/k=" + std::to_string(k) +
                                  "/name=" + std::to_string(n);
        benchmark::RegisterBenchmark((label + "/module").c_str(), run_module_match, pattern, name);
        // The reference backtracks: only the small patterns and short names,
        // where it still finishes in reasonable time.
        if (!large && n <= 32)
          benchmark::RegisterBenchmark((label + "/reference").c_str(), run_reference, pattern, name);
      }
    }
  }
}

// The families built around sets whose ']' a range can take, each on three
// names of about n bytes, so that no filter answers for the walk: one that
// lacks the pattern's last literal, one that holds every literal and
// matches, and the same with its last byte changed, which fails there.
struct stretch_family {
  const char *label;
  std::string pattern;
  std::string filler;   // what the names are made of
  std::string leading;  // what a matching name starts with
  std::string ending;   // what it ends with
};

std::vector<stretch_family> stretch_families() {
  std::string m_tail = "x";
  for (std::size_t i = 0; i < 7; ++i) m_tail += static_cast<char>('A' + i);
  return {
      {"A(18)", fns_test::family_a(18), "ab", "", rep("ab", 18).append("x")},
      {"A(8)", fns_test::family_a(8), "ab", "", rep("ab", 8).append("x")},
      {"A*(15)", fns_test::family_a_star(15), "ab", "", rep("ab", 15).append("x")},
      {"M(7)", fns_test::family_m(7), "ab", "", rep("ab", 7).append(m_tail)},
      {"B(42)", fns_test::family_b(42), "h", "", "]x"},
      {"B(170)", fns_test::family_b(170), "h", "", "]x"},
      {"C(240)", fns_test::family_c(240), "a", "b", "x}"},
      {"C(1000)", fns_test::family_c(1000), "a", "b", "x}"},
      {"S(240)", fns_test::family_s(240), "a", "b", "x}"},
      {"S(1000)", fns_test::family_s(1000), "a", "b", "x}"},
      {"D(233)", fns_test::family_d(233), "ab", "", "c"},
      {"E(253)", fns_test::family_e(253), "a", "", "b"},
      {"E(1022)", fns_test::family_e(1022), "a", "", "b"},
  };
}

void register_stretch() {
  for (const stretch_family &f : stretch_families()) {
    for (const std::size_t n : {16, 32, 64, 128, 255}) {
      if (f.leading.size() + f.ending.size() > n) continue;
      const std::string body = name_of(f.filler, n - f.leading.size() - f.ending.size());
      const std::string lacking = std::string(f.leading).append(name_of(f.filler, n - f.leading.size()));
      const std::string matching = std::string(f.leading).append(body).append(f.ending);
      std::string failing = matching;
      failing.back() = failing.back() == 'q' ? 'r' : 'q';
      const std::string label = std::string("Stretch/") + f.label + "/name=" + std::to_string(n);
      benchmark::RegisterBenchmark((label + "/lacks_last_literal").c_str(), run_module_match, f.pattern, lacking);
      benchmark::RegisterBenchmark((label + "/matches").c_str(), run_module_match, f.pattern, matching);
      benchmark::RegisterBenchmark((label + "/fails_at_last_byte").c_str(), run_module_match, f.pattern, failing);
      // The reference backtracks: only the shortest names.
      if (n == 16 && f.pattern.size() <= 255)
        benchmark::RegisterBenchmark((label + "/matches/reference").c_str(), run_reference, f.pattern, matching);
    }
  }
}

// The slowest patterns of at most 255 bytes found so far, on 255-byte names:
// the stretched sets' texts under stars, and the same under optional '?'s
// with no star around them, whose states do not stay alive by themselves.
void register_slowest() {
  const std::string deep = std::string("*").append(rep("{,?}[ab-]{[b]", 7)).append(rep("*{?,}", 30)).append("x").append(7, '}');
  const std::string optional =
      std::string("*").append(rep("{,?}[ab-]{[b]", 10)).append(rep("{?,}", 28)).append("x").append(10, '}');
  // Sets kept as shared tables (rising_range_ends below) under a star, and
  // each behind an optional '?', so that many stay alive at every byte.
  std::string rising;
  std::string rising_optional;
  for (int x = '^'; rising.size() + 7 <= 254; ++x)
    if (std::string_view{"[]{}*?-,"}.find(static_cast<char>(x)) == std::string_view::npos)
      rising.append("[\x01-]").append(1, static_cast<char>(x)).append("-]");
  for (int x = '^'; rising_optional.size() + 11 <= 254; ++x)
    if (std::string_view{"[]{}*?-,"}.find(static_cast<char>(x)) == std::string_view::npos)
      rising_optional.append("{,?}[\x01-]").append(1, static_cast<char>(x)).append("-]");
  rising.insert(0, "*");
  rising_optional.insert(0, "*");
  for (const auto &[family, pattern] : {std::pair{"deep_stretch_star_groups", deep},
                                        std::pair{"deep_stretch_optional_any", optional},
                                        std::pair{"shared_tables_star", rising},
                                        std::pair{"shared_tables_optional_any", rising_optional}}) {
    for (const std::size_t n : {64, 255}) {
      const std::string label = std::string("Slowest/") + family + "/name=" + std::to_string(n);
      benchmark::RegisterBenchmark((label + "/lacks_last_literal").c_str(), run_module_match, pattern,
                                   name_of("ab", n));
      benchmark::RegisterBenchmark((label + "/ends_in_x").c_str(), run_module_match, pattern,
                                   name_of("ab", n - 1).append("x"));
      benchmark::RegisterBenchmark((label + "/ba_ends_in_x").c_str(), run_module_match, pattern,
                                   name_of("ba", n - 1).append("x"));
    }
  }
}

// Long patterns of the families that made build's cost grow faster than the
// pattern, and two ordinary streams, each about `size` bytes.
struct build_family {
  const char *label;
  std::string (*make)(std::size_t size);
};

std::string opens_in_a_stretched_set(std::size_t size) {
  const std::size_t opens = size > 4 + 1 + 246 ? size - 4 - 1 - 246 : 1;
  return std::string("[\x01-]").append(opens, '[').append("]").append(246, 'a');
}

// Distinct two-letter sets whose ']' a range can take, as the alternatives
// of one group (up to 4,000), then a literal run to the size.
std::string stretchable_sets_group(std::size_t size) {
  std::string letters;
  for (char c = '0'; c <= 'z'; ++c)
    if (std::string_view{"[]{},-*?\\"}.find(c) == std::string_view::npos) letters += c;
  const std::size_t sets = std::min<std::size_t>(4000, size / 12);
  std::string out = "{";
  for (std::size_t k = 0; k < sets; ++k) {
    if (k != 0) out += ',';
    out += '[';
    out += letters[k / letters.size() % letters.size()];
    out += letters[k % letters.size()];
    out += "-]";
  }
  out += '}';
  if (out.size() < size) out.append(size - out.size(), 'q');
  return out;
}

std::string closing_runs(std::size_t size) { return rep("[Az-]x]", size / 7 + 1); }
// The same after every byte value once, which makes the most byte classes.
std::string closing_runs_every_byte(std::size_t size) {
  std::string out;
  for (int b = 1; b < 256; ++b)
    if (std::string_view{"[]{}*?"}.find(static_cast<char>(b)) == std::string_view::npos) out += static_cast<char>(b);
  return out.append(rep("[Az-]x]", (size - std::min(size, out.size())) / 7 + 1));
}
// Sets that a range stretches over the next ones, each closing at the first
// `x-]` whose x is above the byte: every set tells the bytes of all those
// after it apart, up to a whole rising run of distinct bytes.
std::string rising_range_ends(std::size_t size) {
  std::string bytes;
  for (int b = '^'; b < 256; ++b)
    if (std::string_view{"[]{}*?-,"}.find(static_cast<char>(b)) == std::string_view::npos) bytes += static_cast<char>(b);
  std::string out;
  for (std::size_t k = 0; out.size() < size; ++k) out.append("[\x01-]").append(1, bytes[k % bytes.size()]).append("-]");
  return out;
}
std::string stars_and_groups_stream(std::size_t size) { return rep("*{a,b}{*{a,c},d}", size / 16 + 1).append("e"); }
std::string family_a_stream(std::size_t size) { return fns_test::family_a(size / 15 + 1); }
std::string literal_stream(std::size_t size) { return name_of("abcdefgh", size); }

// Patterns with groups, for build's bounds with groups (fns_match.h).
// Groups nested size/4 deep, each with a second alternative.
std::string nested_alternatives(std::size_t size) {
  return rep("{a,", size / 4).append("b").append(size / 4, '}');
}
// The same with a set that a range stretches at every level.
std::string nested_stretched_sets(std::size_t size) {
  return rep("{[ab-]x,", size / 9).append("y").append(size / 9, '}');
}
// Two long alternatives that spell one text, after a set that jumps into a
// group, so that texts are keyed and every position of one has the other's.
std::string equal_alternatives(std::size_t size) {
  const std::size_t half = size / 2 - 6;
  return std::string("[a-]{x]y}{").append(half, 'y').append(",").append(half, 'y').append("}");
}
// A set that jumps into one group of many empty alternatives (family C), and
// into a run of stars (family S), as long streams.
std::string jump_into_alternatives(std::size_t size) { return fns_test::family_c(size - 12); }
std::string jump_into_stars(std::size_t size) { return fns_test::family_s(size - 9); }
// Groups side by side whose alternatives hold sets kept as shared tables.
std::string tables_in_groups(std::size_t size) {
  std::string chain;
  for (int x = '^'; chain.size() < 280; ++x)
    if (std::string_view{"[]{}*?-,"}.find(static_cast<char>(x)) == std::string_view::npos)
      chain.append("[\x01-]").append(1, static_cast<char>(x)).append("-]");
  return rep(std::string("{").append(chain).append(",x}"), size / (chain.size() + 4) + 1);
}
// Nested levels that each open with a stretched set: every level's reading
// reads on through all deeper ones, work that grows as the square of the
// depth, which the work budget refuses past it.
std::string nested_stretched_readings(std::size_t size) {
  return rep("{[\x01-]x-]", size / 10).append("y-]").append(size / 10, '}');
}

// One set that jumps into a group, which makes build key texts, then one
// group nested as deep as the size allows around a letter: the keys' memory
// (prefix hashes, key slots, classes, a key a chain) comes on top of what
// each position and each alternative costs, and a brace is both.
std::string text_keys_deep_braces(std::size_t size) {
  const std::string jump = "[a-]{x]y}";
  const std::size_t depth = (size - jump.size() - 1) / 2;
  return std::string(jump).append(depth, '{').append("a").append(depth, '}');
}

// Nested levels that each open with a stretched set (as above), as deep as
// the work budget W = 8·m + 65536 allows with a little to spare (about
// 18.5·depth² units of it are spent), then the deep group of the family
// before: the work off own places, paid from W, comes on top of the keys.
std::string readings_under_budget_deep_braces(std::size_t size) {
  const auto depth = static_cast<std::size_t>(std::sqrt(static_cast<double>(8 * size + 65536) / 20.0));
  std::string out = rep("{[\x01-]x-]", depth).append("y-]").append(depth, '}');
  const std::size_t braces = size > out.size() + 1 ? (size - out.size() - 1) / 2 : 0;
  return out.append(braces, '{').append("a").append(braces, '}');
}

const build_family build_families[] = {
    {"opens_in_a_stretched_set", opens_in_a_stretched_set},
    {"stretchable_sets_group", stretchable_sets_group},
    {"closing_runs", closing_runs},
    {"closing_runs_every_byte", closing_runs_every_byte},
    {"rising_range_ends", rising_range_ends},
    {"nested_stretch_levels", family_a_stream},
    {"stars_and_groups", stars_and_groups_stream},
    {"literal", literal_stream},
    {"nested_alternatives", nested_alternatives},
    {"nested_stretched_sets", nested_stretched_sets},
    {"equal_alternatives", equal_alternatives},
    {"jump_into_alternatives", jump_into_alternatives},
    {"jump_into_stars", jump_into_stars},
    {"tables_in_groups", tables_in_groups},
    {"nested_stretched_readings", nested_stretched_readings},
    {"text_keys_deep_braces", text_keys_deep_braces},
    {"readings_under_budget_deep_braces", readings_under_budget_deep_braces},
};

// The peak resident memory that building takes, in KiB: measured in a fresh
// run of this program (--build-peak FAMILY SIZE), as the peak resident size
// during the build (reset just before it through /proc/self/clear_refs) less
// the resident size before it.
long build_peak_kib(std::size_t family, std::size_t size) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    const std::string f = std::to_string(family);
    const std::string n = std::to_string(size);
    execl("/proc/self/exe", "bench_matcher", "--build-peak", f.c_str(), n.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[64] = {};
  const ssize_t got = read(out[0], text, sizeof text - 1);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got > 0 ? std::atol(text) : -1;
}

long status_kib(const char *field) {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, field, length) == 0) value = std::atol(line + length);
  std::fclose(status);
  return value;
}

int measure_build_peak(std::size_t family, std::size_t size) {
  const std::string pattern = build_families[family].make(size);
  loaded_module();
  if (std::FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
  const long before = status_kib("VmRSS:");
  const built_entry entry{pattern};
  std::printf("%ld\n", status_kib("VmHWM:") - before);
  return entry.built() ? 0 : 1;
}

// One pattern read from a file, built once in this fresh process: prints
// the build's time in ms, its peak resident memory in KiB (as above), the
// block's size and whether build refused it, for bench/build_search.py.
int measure_build_file(const char *path) {
  std::string pattern;
  if (std::FILE *in = std::fopen(path, "rb")) {
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) != 0) pattern.append(chunk, got);
    std::fclose(in);
  } else {
    return 2;
  }
  loaded_module();
  if (std::FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
  const long before = status_kib("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  const built_entry entry{pattern};
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %ld %d %d\n", took.count(), status_kib("VmHWM:") - before, entry.built() ? entry.length() : 0,
              entry.built() ? 0 : 1);
  return 0;
}

void build_cost(benchmark::State &state, std::size_t family, std::size_t size) {
  const std::string pattern = build_families[family].make(size);
  // A refused pattern is timed too: refusing must be as bounded as building.
  std::size_t block = 0;
  bool refused = false;
  for (auto _ : state) {
    const built_entry entry{pattern};
    refused = !entry.built();
    block = refused ? 0 : static_cast<std::size_t>(entry.length());
  }
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["pattern_bytes"] = static_cast<double>(pattern.size());
  state.counters["block_bytes"] = static_cast<double>(block);
  state.counters["block_per_byte"] = static_cast<double>(block) / static_cast<double>(pattern.size());
  state.counters["peak_MiB"] = static_cast<double>(build_peak_kib(family, size)) / 1024.0;
}

void register_build() {
  for (std::size_t k = 0; k < std::size(build_families); ++k) {
    for (const std::size_t size : {std::size_t{1} << 10, std::size_t{16} << 10, std::size_t{64} << 10, std::size_t{1} << 20}) {
      const std::string label =
          std::string("Build/") + build_families[k].label + "/" + std::to_string(size >> 10) + "KiB";
      benchmark::RegisterBenchmark(label.c_str(), build_cost, k, size)->Unit(benchmark::kMillisecond);
    }
  }
}

// Ordinary entries and the names a directory holds.
struct typical {
  const char *label;
  std::string pattern;
  std::vector<std::string> alternatives;  // what fnmatch users would try in turn
};

const std::vector<typical> &typicals() {
  static const std::vector<typical> all = {
      {"star_dot_c", "*.c", {"*.c"}},
      {"cxx_group", "*.{cc,cpp,cxx}", {"*.cc", "*.cpp", "*.cxx"}},
      {"makefile_set", "[Mm]akefile", {"[Mm]akefile"}},
      {"lib_a", "lib*.a", {"lib*.a"}},
      {"tar_gz", "*.tar.gz", {"*.tar.gz"}},
      {"readme_star", "README*", {"README*"}},
      {"literal", "configure.ac", {"configure.ac"}},
  };
  return all;
}

const std::vector<std::string> &typical_names() {
  static const std::vector<std::string> names = {
      "main.c",        "widget_factory.cpp", "Makefile",       "makefile",     "libcrypto.a",
      "README.md",     "README",             "configure.ac",   "notes.txt",    "archive-1.2.3.tar.gz",
      "image.png",     "CMakeLists.txt",     "parser.cc",      "io.cxx",       "linux-6.1.tar.xz",
      "a",             ".bashrc",            "Cargo.toml",     "index.html",   "very_long_source_file_name_for_testing.c",
  };
  return names;
}

// The whole entry test through the module's table: a name-only entry, asked
// with a count of 1 as an engine does for a name.
void typical_match(benchmark::State &state, const typical &t) {
  host::Module &module = loaded_module();
  host::Namespace ns{host::files_attributes()};
  host::Entry &entry = ns.add_entry(t.label);
  ns.set(entry, "FNS_FILENAME", t.pattern);
  void *block = nullptr;
  int32_t length = 0;
  if (module.build()(&ns, &entry, &block, &length) != 0) {
    state.SkipWithError("build failed");
    return;
  }
  // The calls' arguments are made before timing starts, as an engine keeps
  // them, so that the loop measures match and not the making of argument lists.
  std::vector<std::array<void *, 3>> calls;
  for (const std::string &name : typical_names()) calls.push_back({const_cast<char *>(name.c_str()), nullptr, nullptr});
  const host::match_fn match = module.match();
  int result = 0;
  void *slot = nullptr;
  for (auto _ : state) {
    for (auto &argv : calls) result += match(1, argv.data(), nullptr, block, &result, &slot) == 0 ? 1 : 0;
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typical_names().size()));
  std::free(block);
}

void typical_fns_match(benchmark::State &state, const typical &t) {
  std::vector<const char *> names;
  for (const std::string &name : typical_names()) names.push_back(name.c_str());
  const char *pattern = t.pattern.c_str();
  int result = 0;
  for (auto _ : state) {
    for (const char *name : names) result += fns::fns_match(name, pattern);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typical_names().size()));
}

void typical_fnmatch(benchmark::State &state, const typical &t) {
  std::vector<const char *> names;
  for (const std::string &name : typical_names()) names.push_back(name.c_str());
  std::vector<const char *> alternatives;
  for (const std::string &alternative : t.alternatives) alternatives.push_back(alternative.c_str());
  int result = 0;
  for (auto _ : state) {
    for (const char *name : names) {
      for (const char *alternative : alternatives) {
        if (fnmatch(alternative, name, 0) == 0) {
          ++result;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typical_names().size()));
}

void register_typical() {
  for (const typical &t : typicals()) {
    const std::string label = std::string("Typical/") + t.label;
    benchmark::RegisterBenchmark((label + "/match").c_str(), typical_match, t);
    benchmark::RegisterBenchmark((label + "/fns_match").c_str(), typical_fns_match, t);
    benchmark::RegisterBenchmark((label + "/fnmatch").c_str(), typical_fnmatch, t);
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::setlocale(LC_ALL, "C");
  if (argc == 4 && std::string_view{argv[1]} == "--build-peak")
    return measure_build_peak(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
  if (argc == 3 && std::string_view{argv[1]} == "--build-file") return measure_build_file(argv[2]);
  register_repeated();
  register_stretch();
  register_slowest();
  register_build();
  register_typical();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
