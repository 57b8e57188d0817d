// The stand-in engine and the classifier with each of their allocations
// failing in turn (operator new reaches malloc): loading a small database,
// loading the module, building the entries and classifying a few files.
// Every run either succeeds with exactly the answers of a run where nothing
// fails, or fails cleanly (std::bad_alloc out of the engine; an error on the
// standard error stream and exit status 2 out of the classifier), and leaves
// nothing allocated. A crash or an abort ends the test program.
//
// The classifier's runs over the built-in database (some 40,000 allocations,
// each failing run loading all of its entries again) are swept in shards, each
// failing every shards-th allocation, so that ctest runs them side by side;
// the same sweep over a database just large enough for the engine's index
// runs whole, with the quick tests.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/options.h"
#include "engine/database/database.h"
#include "engine/engine.h"
#include "engine/host/module.h"
#include "tests/alloc/alloc_fixture.h"

namespace {

using alloc_test::fail_each;
using alloc_test::observe;

const char small_database[] = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[[entry]]
name = "ELF object"
mime = "application/x-object"
FNS_FILENAME = '*.{o,ko}'
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\177ELF'

[[entry]]
name = "PNG image data"
mime = "image/png"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'long'
FNS_MAGIC_MATCH = '0x89504e47'

[[entry]]
name = "gzip data"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'short&0xffff'
FNS_MAGIC_MATCH = '0x1f8b'

[[entry]]
name = "C source"
mime = "text/x-c"
FNS_FILENAME = '*.{c,h}'
)";

// Enough siblings for the engine's index (EngineIndex::smallest_indexed),
// found by name endings, by first bytes at an offset and by a range, with a
// parent and its child and a text entry, as the built-in database has them.
const char indexed_database[] = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[[entry]]
name = "ELF"
mime = "application/x-elf"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\177ELF'

[[entry]]
name = "ELF 64-bit"
parent = "ELF"
FNS_MAGIC_OFFSET = '4'
FNS_MAGIC_TYPE = 'byte'
FNS_MAGIC_MATCH = '2'

[[entry]]
name = "PNG image"
mime = "image/png"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'long'
FNS_MAGIC_MATCH = '0x89504e47'

[[entry]]
name = "gzip data"
mime = "application/gzip"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'short&0xffff'
FNS_MAGIC_MATCH = '0x1f8b'

[[entry]]
name = "PDF document"
mime = "application/pdf"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '%PDF-'

[[entry]]
name = "Zip archive"
mime = "application/zip"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'PK\003\004'

[[entry]]
name = "GIF image"
mime = "image/gif"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'GIF8'

[[entry]]
name = "bzip2 data"
mime = "application/x-bzip2"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'BZh'

[[entry]]
name = "tar archive"
mime = "application/x-tar"
FNS_MAGIC_OFFSET = '257'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'ustar'

[[entry]]
name = "HTML document"
mime = "text/html"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '<html'
range = 64

[[entry]]
name = "C source"
content = "text"
kind = "C source, {text}"
mime = "text/x-c"
FNS_FILENAME = '*.{c,h}'

[[entry]]
name = "Markdown document"
content = "text"
kind = "Markdown document, {text}"
mime = "text/markdown"
FNS_FILENAME = '*.md'

[[entry]]
name = "object file"
mime = "application/x-object"
FNS_FILENAME = '*.o'

[[entry]]
name = "text"
content = "text"
kind = "{text}"
mime = "text/plain"
)";

const char object_name[] = "ELF object";

// Dropped, as a host would drop it before its next call into the dynamic
// loader: the message of a failed dlopen, which the C library keeps in
// allocated memory until then.
void drop_loader_message() {
  (void)dlerror();
  (void)dlerror();
}

// A folder of a few files to classify, made once for the whole program.
struct file_tree {
  std::string dir;
  std::string database;
  std::string indexed;             // indexed_database, written out
  std::vector<std::string> files;  // regular, empty, a folder, a missing one
  std::string list;                // a list file naming them all

  file_tree() {
    char pattern[] = "/tmp/fns-alloc-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) return;
    dir = made;
    database = dir + "/small.toml";
    write(database, small_database);
    indexed = dir + "/indexed.toml";
    write(indexed, indexed_database);
    const std::pair<const char *, std::string> contents[] = {
        {"prog.o", std::string("\177ELF\2\1\1\0", 8)},
        {"picture", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"notes.c", "int main(void) { return 0; }\n"},
        {"packed", std::string("\x1f\x8b\x08\x00", 4)},
        {"blob", "just some bytes"},
        {"nothing", ""},
    };
    for (const auto &[name, bytes] : contents) {
      files.push_back(dir + "/" + name);
      write(files.back(), bytes);
    }
    files.push_back(dir + "/folder");
    mkdir(files.back().c_str(), 0755);
    files.push_back(dir + "/missing");
    list = dir + "/list";
    std::string names;
    for (const auto &f : files) names += f + "\n";
    write(list, names);
  }
  ~file_tree() {
    if (!dir.empty()) (void)std::system(("rm -rf '" + dir + "'").c_str());
  }

  static void write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

const file_tree &tree() {
  static const file_tree made;
  return made;
}

// One engine run: what came out of it, in memory that needs no allocation.
struct engine_outcome {
  enum Kind { classified, bad_database, no_module, refused_entries, out_of_memory } kind = classified;
  static constexpr int samples = 5;
  std::array<int, samples> found{};
  bool operator==(const engine_outcome &) const = default;
};

struct sample {
  const char *name;
  std::string bytes;
};

const sample engine_samples[engine_outcome::samples] = {
    {"/lib/x.ko", std::string("\177ELF\2\1", 6)},
    {"a.png", std::string("\x89PNG\r\n", 6)},
    {"src/main.c", "#include <stdio.h>\n"},
    {"x.tar.gz", std::string("\x1f\x8b", 2)},
    {"unknown", "??"},
};

engine_outcome run_engine() {
  engine_outcome out;
  try {
    auto loaded = host::Database::parse(small_database, "small.toml");
    if (std::holds_alternative<host::DatabaseError>(loaded)) {
      out.kind = engine_outcome::bad_database;
      return out;
    }
    host::Database &db = *std::get<std::unique_ptr<host::Database>>(loaded);
    const host::Module module(FNS_MODULE_PATH);
    if (!module.loaded()) {
      out.kind = engine_outcome::no_module;
      return out;
    }
    const host::Engine engine(module, db);
    if (!engine.refused().empty()) out.kind = engine_outcome::refused_entries;
    for (int i = 0; i < engine_outcome::samples; ++i) {
      const auto &s = engine_samples[i];
      out.found[i] = engine.classify(s.name, reinterpret_cast<const unsigned char *>(s.bytes.data()),
                                     static_cast<int32_t>(s.bytes.size()));
    }
  } catch (const std::bad_alloc &) {
    out.kind = engine_outcome::out_of_memory;
  }
  return out;
}

TEST(EngineAlloc, LoadBuildAndClassifyFailCleanly) {
  // Whatever the C++ and C libraries set up once is set up before watching.
  // The dynamic loader keeps two generations of its table of loaded objects,
  // each made on a load: two loads give it both.
  run_engine();
  const engine_outcome expected = run_engine();
  ASSERT_EQ(expected.kind, engine_outcome::classified);
  ASSERT_EQ(expected.found, (std::array<int, 5>{0, 1, 3, 2, -1}));
  drop_loader_message();

  engine_outcome got;
  auto call = [&] {
    got = run_engine();
    drop_loader_message();
  };
  auto seen = observe(0, call);
  EXPECT_EQ(got, expected);
  alloc_test::expect_nothing_live(seen);
  EXPECT_GE(seen.attempts, 50) << "the database, the module and the entries take more than this";

  // An entry whose block cannot be allocated is refused: the engine says so,
  // and classifies no file with a later entry's name unnoticed.
  fail_each(call, [&](const alloc_hooks::report &failing) {
    alloc_test::expect_nothing_live(failing);
    if (got.kind == engine_outcome::classified) {
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_TRUE(failing.failed) << "a clean run went wrong: outcome " << got.kind;
      EXPECT_NE(got.kind, engine_outcome::bad_database) << "running out of memory read as a bad database";
    }
  });
}

// What one in-process run of the classifier gave.
struct classifier_run {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs cli::run with its output and standard error sent to files made
// beforehand, so that the call itself is all that allocates.
class classifier {
 public:
  classifier() {
    out_ = std::tmpfile();
    // Its own buffer: a buffer stdio allocated on first use would outlive
    // the watch.
    if (out_ != nullptr) std::setvbuf(out_, out_buffer_, _IOFBF, sizeof out_buffer_);
    char name[] = "/tmp/fns-alloc-err-XXXXXX";
    err_fd_ = mkstemp(name);
    if (err_fd_ >= 0) unlink(name);
  }
  ~classifier() {
    if (out_ != nullptr) std::fclose(out_);
    if (err_fd_ >= 0) close(err_fd_);
  }
  classifier(const classifier &) = delete;
  classifier &operator=(const classifier &) = delete;

  bool ready() const { return out_ != nullptr && err_fd_ >= 0; }

  // Nothing here allocates but run itself.
  void call(const cli::Options &options) {
    std::rewind(out_);
    (void)ftruncate(fileno(out_), 0);
    (void)ftruncate(err_fd_, 0);
    (void)lseek(err_fd_, 0, SEEK_SET);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(err_fd_, STDERR_FILENO);
    status_ = cli::run(options, out_);
    std::fflush(out_);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    drop_loader_message();
  }

  // What the last call gave; reading it allocates.
  classifier_run last() const {
    classifier_run r;
    r.status = status_;
    r.out = read_all(fileno(out_));
    r.err = read_all(err_fd_);
    return r;
  }

 private:
  static std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

  std::FILE *out_ = nullptr;
  char out_buffer_[1 << 16];
  int err_fd_ = -1;
  int status_ = -1;
};

struct classifier_case {
  const char *what;
  cli::Options options;
};

cli::Options with(const std::function<void(cli::Options &)> &set) {
  cli::Options o;
  o.db = tree().database;
  o.module = FNS_MODULE_PATH;
  o.jobs = 1;
  o.files = tree().files;
  set(o);
  return o;
}

// Left out: --lint, --explain and --check-cookie. The module answers a block
// or a cookie copy it cannot allocate as it answers a refused entry or a
// cookie that does not agree (the interface has no third answer), so these
// report a verdict rather than an error when memory runs out.
//
// Over a small database, and over one with an index: swept whole.
std::vector<classifier_case> small_cases() {
  return {
      {"names", with([](cli::Options &) {})},
      {"MIME types from a list file",
       with([](cli::Options &o) {
         o.files.clear();
         o.lists = {tree().list};
         o.output = cli::Output::mime;
       })},
      {"JSON, brief", with([](cli::Options &o) {
         o.output = cli::Output::json;
         o.brief = true;
       })},
      // Enough files for several batches, so that the workers run.
      {"two workers", with([](cli::Options &o) {
         o.jobs = 2;
         std::vector<std::string> many;
         for (int i = 0; i < 150; ++i) many.push_back(tree().files[static_cast<std::size_t>(i) % tree().files.size()]);
         o.files = many;
       })},
      {"a database with an index", with([](cli::Options &o) { o.db = tree().indexed; })},
      {"every kind (-k), MIME, a database with an index", with([](cli::Options &o) {
         o.db = tree().indexed;
         o.keep_going = true;
         o.output = cli::Output::mime;
       })},
      {"an entry's cookie", with([](cli::Options &o) {
         o.files.clear();
         o.cookie = object_name;
       })},
  };
}

// Over the built-in database: swept in shards.
std::vector<classifier_case> builtin_cases() {
  return {
      {"the built-in database", with([](cli::Options &o) { o.db.clear(); })},
      // The walk that goes on past each kind, and the charset of each.
      {"every kind (-k), MIME, the built-in database", with([](cli::Options &o) {
         o.db.clear();
         o.keep_going = true;
         o.output = cli::Output::mime;
       })},
  };
}

// Which case, and which of its failing allocations: shard, shard + shards,
// shard + 2 * shards, ... (counted from 1).
struct sweep {
  bool builtin;
  std::size_t index;
  long shard;
  long shards;
};

// What ctest's test list shows for one.
void PrintTo(const sweep &w, std::ostream *os) {
  *os << (w.builtin ? builtin_cases() : small_cases())[w.index].what;
  if (w.shards > 1) *os << ", allocations " << w.shard << ", " << w.shard + w.shards << ", ...";
}

std::vector<sweep> sweeps(bool builtin, std::size_t cases, long shards) {
  std::vector<sweep> all;
  for (std::size_t i = 0; i < cases; ++i)
    for (long k = 1; k <= shards; ++k) all.push_back({builtin, i, k, shards});
  return all;
}

std::string sweep_name(const ::testing::TestParamInfo<sweep> &info) {
  const sweep &w = info.param;
  std::string name = (w.builtin ? builtin_cases() : small_cases())[w.index].what;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (w.shards > 1) name += "_shard_" + std::to_string(w.shard) + "_of_" + std::to_string(w.shards);
  return name;
}

class ClassifierAlloc : public ::testing::TestWithParam<sweep> {};

TEST_P(ClassifierAlloc, RunsSucceedOrFailWithStatusTwo) {
  ASSERT_FALSE(tree().dir.empty());
  classifier c;
  ASSERT_TRUE(c.ready());
  const sweep &w = GetParam();
  const classifier_case k = (w.builtin ? builtin_cases() : small_cases())[w.index];
  SCOPED_TRACE(k.what);
  // Two runs before watching, as for the engine.
  c.call(k.options);
  c.call(k.options);
  const classifier_run expected = c.last();
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_FALSE(expected.out.empty());

  auto call = [&] { c.call(k.options); };
  auto seen = observe(0, call);
  alloc_test::expect_nothing_live(seen);
  EXPECT_EQ(c.last().out, expected.out);

  long failed_runs = 0;
  fail_each(
      call,
      [&](const alloc_hooks::report &failing) {
        alloc_test::expect_nothing_live(failing);
        const classifier_run got = c.last();
        if (got.status == 0) {
          EXPECT_EQ(got.out, expected.out) << "a run that succeeded gave other answers";
          EXPECT_EQ(got.err, expected.err);
          return;
        }
        EXPECT_TRUE(failing.failed) << "a clean run failed: " << got.err;
        EXPECT_EQ(got.status, 2) << got.err;
        EXPECT_EQ(got.err.rfind("fns-classify: ", 0), 0u) << "no error reported: '" << got.err << "'";
        ++failed_runs;
      },
      w.shard, w.shards);
  EXPECT_GT(failed_runs, 0) << "no allocation failure ever reached the exit status";
}

INSTANTIATE_TEST_SUITE_P(Small, ClassifierAlloc, ::testing::ValuesIn(sweeps(false, small_cases().size(), 1)),
                         sweep_name);
// Eight shards of about 5,000 failing runs each.
INSTANTIATE_TEST_SUITE_P(BuiltIn, ClassifierAlloc, ::testing::ValuesIn(sweeps(true, builtin_cases().size(), 8)),
                         sweep_name);

}  // namespace
