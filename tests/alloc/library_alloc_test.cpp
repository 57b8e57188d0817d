// libfns_classify with each of its allocations failing in turn: opening a
// classifier over a database file, making a result, classifying paths,
// descriptors and buffers (with every kind, the encoding, JSON), closing;
// and opening over the built-in database, in shards.
// Every run either gives exactly the answers of a run where nothing fails,
// or a call says FNS_ERROR_NO_MEMORY, with no message promised; and nothing
// allocated is left when the handles are freed. A crash or an abort ends
// the test program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fns_classify.h"
#include "tests/alloc/alloc_fixture.h"

namespace {

using alloc_test::fail_each;

const char database[] = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[[entry]]
name = "PNG image data"
mime = "image/png"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'long'
FNS_MAGIC_MATCH = '0x89504e47'

[[entry]]
name = "gzip compressed data"
mime = "application/gzip"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'short&0xffff'
FNS_MAGIC_MATCH = '0x1f8b'

[[entry]]
name = "C source"
content = "text"
kind = "C source, {text}"
mime = "text/x-c"
FNS_FILENAME = '*.{c,h}'

[[entry]]
name = "text"
content = "text"
kind = "{text}"
mime = "text/plain"
)";

const unsigned char gzip_hello[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xcb, 0x48, 0xcd,
                                    0xc9, 0xc9, 0xe7, 0x02, 0x00, 0x20, 0x30, 0x3a, 0x36, 0x06, 0x00, 0x00, 0x00};

struct Tree {
  std::string dir, db, bad_db;
  std::vector<std::string> paths;
  Tree() {
    char pattern[] = "/tmp/fns-library-alloc-XXXXXX";
    dir = mkdtemp(pattern);
    db = dir + "/types.toml";
    std::ofstream(db) << database;
    bad_db = dir + "/bad.toml";
    std::ofstream(bad_db) << "attributes = [\"FNS_FILENAME\"]\n[[entry]]\nname = 'x'\nFNS_NOTHING = '1'\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "plain words\n"},
        {"main.c", "int main(void) { return 0; }\n"},
        {"hello.gz", std::string(reinterpret_cast<const char *>(gzip_hello), sizeof gzip_hello)},
        {"empty", ""}};
    for (const auto &[name, bytes] : files) {
      paths.push_back(dir + "/" + name);
      std::ofstream(paths.back(), std::ios::binary) << bytes;
    }
    std::filesystem::create_directory(dir + "/folder");
    paths.push_back(dir + "/folder");
    paths.push_back(dir + "/missing");
  }
  ~Tree() { std::filesystem::remove_all(dir); }
};

const Tree &tree() {
  static const Tree made;
  return made;
}

// What the runs write goes into room made before the watch: appending a
// status number or an answer to it allocates nothing, so that the test
// itself never meets a failing allocation.
void add_status(std::string &out, const char *call, fns_status status) {
  out.append(call);
  out += static_cast<char>('0' + status);
}

// What one call gave: its status, and its answers when it gave any; a line.
void add_outcome(std::string &out, fns_status status, const fns_result *result) {
  add_status(out, "", status);
  if (status == FNS_OK || status == FNS_ERROR_FILE) {
    for (const char *part : {fns_result_text(result), fns_result_mime_type(result), fns_result_encoding(result),
                             fns_result_json(result)}) {
      out.append(" | ");
      out.append(part != nullptr ? part : "(null)");
    }
  }
  out += '\n';
}

// Everything a program does with the library, each call's outcome a line.
void use_library(unsigned flags, std::string &out) {
  out.clear();
  fns_options options;
  fns_options_init(&options);
  options.database = FNS_DATABASE_FILE;
  options.path = tree().db.c_str();
  options.flags = flags;
  fns_classifier *classifier = nullptr;
  char *message = nullptr;
  const fns_status opened = fns_classifier_open(&options, &classifier, &message);
  add_status(out, "open ", opened);
  if (message != nullptr) out.append(" ").append(message);
  out += '\n';
  fns_free(message);
  if (opened != FNS_OK) return;
  fns_result *result = nullptr;
  const fns_status made = fns_result_new(&result);
  add_status(out, "new ", made);
  out += '\n';
  if (made == FNS_OK) {
    for (const auto &path : tree().paths) {
      add_outcome(out, fns_classify_path(classifier, path.c_str(), result), result);
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        add_outcome(out, fns_classify_descriptor(classifier, fd, path.c_str(), result), result);
        close(fd);
      }
    }
    add_outcome(out, fns_classify_buffer(classifier, gzip_hello, sizeof gzip_hello, "x.gz", result), result);
    fns_result_free(result);
  }
  fns_classifier_close(classifier);
}

std::vector<std::string> split(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

class LibraryAlloc : public ::testing::TestWithParam<unsigned> {};

TEST_P(LibraryAlloc, EveryFailureIsReportedAndNothingLeaks) {
  (void)tree();
  std::string clean_text;
  clean_text.reserve(1 << 16);
  use_library(GetParam(), clean_text);
  const std::vector<std::string> clean = split(clean_text);
  ASSERT_GE(clean.size(), 10u);
  const std::string no_memory(1, static_cast<char>('0' + FNS_ERROR_NO_MEMORY));
  std::string seen;
  seen.reserve(1 << 16);
  const long runs = fail_each([&] { use_library(GetParam(), seen); },
                              [&](const alloc_hooks::report &report) {
                                alloc_test::expect_nothing_live(report);
                                if (!report.failed) {
                                  EXPECT_EQ(seen, clean_text);
                                  return;
                                }
                                // Each call gave its clean answer or ran out of memory
                                // (after a failed open or result, the calls that need
                                // them are not made).
                                const std::vector<std::string> lines = split(seen);
                                for (std::size_t i = 0; i < lines.size(); ++i) {
                                  const std::string &line = lines[i];
                                  if (line == "open " + no_memory || line == "new " + no_memory ||
                                      line == no_memory)
                                    continue;
                                  ASSERT_LT(i, clean.size()) << line;
                                  EXPECT_EQ(line, clean[i]) << "call " << i;
                                }
                              });
  RecordProperty("runs", std::to_string(runs));
  EXPECT_GT(runs, 100);
}

// Not -z: libarchive reports some of its allocation failures as broken data
// and does not survive every one of them, so a sweep through it would test
// libarchive, not this library.
INSTANTIATE_TEST_SUITE_P(Flags, LibraryAlloc,
                         ::testing::Values(unsigned{FNS_ENCODING}, unsigned{FNS_EVERY_KIND | FNS_MIME},
                                           unsigned{FNS_JSON | FNS_EXCLUDE_ELF}));

// A database the library refuses: every run says so with its message, or is
// out of memory, and leaves nothing.
TEST(LibraryAllocOpen, ARefusedDatabaseUnderFailures) {
  (void)tree();
  fns_options options;
  fns_options_init(&options);
  options.database = FNS_DATABASE_FILE;
  options.path = tree().bad_db.c_str();
  fns_status status = FNS_OK;
  bool with_message = false;
  fail_each(
      [&] {
        fns_classifier *classifier = nullptr;
        char *message = nullptr;
        status = fns_classifier_open(&options, &classifier, &message);
        with_message = message != nullptr;
        fns_free(message);
        fns_classifier_close(classifier);
      },
      [&](const alloc_hooks::report &report) {
        alloc_test::expect_nothing_live(report);
        if (!report.failed) {
          EXPECT_EQ(status, FNS_ERROR_DATABASE);
          EXPECT_TRUE(with_message);
        } else {
          EXPECT_TRUE(status == FNS_ERROR_DATABASE || status == FNS_ERROR_NO_MEMORY) << status;
        }
      });
}

}  // namespace

namespace {

// Opening and closing a classifier over the built-in database, in shards
// (it makes some tens of thousands of allocations, each failing run loading
// the database again): every run opens it or is out of memory, and leaves
// nothing.
struct BuiltInShard {
  long shard;
  long shards;
};

void PrintTo(const BuiltInShard &s, std::ostream *os) { *os << "shard " << s.shard << " of " << s.shards; }

class LibraryAllocBuiltIn : public ::testing::TestWithParam<BuiltInShard> {};

TEST_P(LibraryAllocBuiltIn, OpensOrIsOutOfMemory) {
  fns_status status = FNS_ERROR_INTERNAL;
  const auto open_close = [&] {
    fns_classifier *classifier = nullptr;
    status = fns_classifier_open(nullptr, &classifier, nullptr);
    fns_classifier_close(classifier);
  };
  // Once before the sweep, as the other sweeps do: what the code beneath
  // sets up once for the process (host::files_attributes, the list of the
  // namespace's attribute names) is made then, and is no leak of a run.
  open_close();
  ASSERT_EQ(status, FNS_OK);
  fail_each(
      open_close,
      [&](const alloc_hooks::report &report) {
        alloc_test::expect_nothing_live(report);
        if (report.failed)
          EXPECT_EQ(status, FNS_ERROR_NO_MEMORY);
        else
          EXPECT_EQ(status, FNS_OK);
      },
      GetParam().shard, GetParam().shards);
}

constexpr long builtin_shards = 4;

std::vector<BuiltInShard> builtin_shard_list() {
  std::vector<BuiltInShard> all;
  for (long k = 1; k <= builtin_shards; ++k) all.push_back({k, builtin_shards});
  return all;
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, LibraryAllocBuiltIn, ::testing::ValuesIn(builtin_shard_list()),
                         [](const auto &param) {
                           return "shard_" + std::to_string(param.param.shard) + "_of_" +
                                  std::to_string(param.param.shards);
                         });

}  // namespace
