// The matcher's figures: the adversarial families against the module's
// matcher (and the plain reference where it finishes at all), and ordinary
// entries through the module's match beside glibc's fnmatch.
//   build/bench_matcher --benchmark_filter=Adversarial
//   build/bench_matcher --benchmark_filter=Typical
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/namespace.h"
#include "pattern/fns_match.h"
#include "tests/reference/reference_match.h"

namespace {

std::string repeat(const std::string &piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// A name of n bytes cycling through `bytes`.
std::string name_of(const std::string &bytes, std::size_t n) {
  std::string out(n, ' ');
  for (std::size_t i = 0; i < n; ++i) out[i] = bytes[i % bytes.size()];
  return out;
}

// An adversarial family: a unit repeated k times, a last piece that the name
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

using matcher = int (*)(const char *, const char *);

void run_match(benchmark::State &state, matcher m, const std::string &name, const std::string &pattern) {
  int result = 0;
  for (auto _ : state) {
    result = m(name.c_str(), pattern.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.counters["result"] = result;
  state.counters["pattern_bytes"] = static_cast<double>(pattern.size());
}

void register_adversarial() {
  for (const family &f : families()) {
    for (const bool large : {false, true}) {
      const std::size_t k = large ? f.large_k : f.small_k;
      const std::string pattern = repeat(f.unit, k) + f.last;
      for (const std::size_t n : {16, 32, 64, 128, 255}) {
        const std::string name = name_of(f.name_bytes, n);
        const std::string label = std::string("Adversarial/") + f.label + "/k=" + std::to_string(k) +
                                  "/name=" + std::to_string(n);
        benchmark::RegisterBenchmark((label + "/module").c_str(), run_match, &fns::fns_match, name, pattern);
        // The reference backtracks: only the small patterns and short names,
        // where it still finishes in reasonable time.
        if (!large && n <= 32)
          benchmark::RegisterBenchmark((label + "/reference").c_str(), run_match, &fns_reference::fns_match,
                                       name, pattern);
      }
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

host::Module &loaded_module() {
  static host::Module module{FNS_MODULE_PATH};
  if (!module.loaded()) {
    std::fprintf(stderr, "cannot load %s: %s\n", FNS_MODULE_PATH, module.error().c_str());
    std::exit(2);
  }
  return module;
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
  register_adversarial();
  register_typical();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
