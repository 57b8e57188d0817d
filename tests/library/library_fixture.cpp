/*
 * Opens classifiers and results for tests, handing each back in a smart pointer that releases it,
 * and builds a temporary folder of sample inputs. Its gtest checks are non-fatal, so a caller gets
 * control back even after a failed open. The folder's constructor records paths as it goes and,
 * for regular files, the bytes written, so tests can compare a path with its contents; the
 * destructor deletes the folder.
 */
#include "tests/library/library_fixture.h"

#include <archive.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/cli/compressed_data.h"

namespace library_test {

Classifier open_builtin(unsigned flags) {
  fns_options options;
  fns_options_init(&options);
  options.flags = flags;
  fns_classifier *c = nullptr;
  char *message = nullptr;
  const fns_status status = fns_classifier_open(&options, &c, &message);
  EXPECT_EQ(status, FNS_OK) << (message != nullptr ? message : fns_status_message(status));
  // Freed only now because the check above may print it.
  fns_free(message);
  return Classifier(c);
}

Result new_result() {
  fns_result *r = nullptr;
  EXPECT_EQ(fns_result_new(&r), FNS_OK);
  return Result(r);
}

namespace {

std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are the end-of-stream iterator, so an unopenable file reads as an empty
  // string.
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

Files::Files() {
  char name[] = "/tmp/fns_library_XXXXXX";
  const char *made = mkdtemp(name);
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    // The folder name and both lists stay empty, so the destructor has nothing to remove.
    return;
  }
  dir_ = made;
  std::string text;
  for (int i = 0; i < 600; ++i) text += "a line of plain text, long enough to pass the first block\n";
  std::string binary;
  // The low byte of 7919 is 239, an odd number, so the bytes run 0, 239, 222 and so on through 256
  // values before repeating.
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"notes.txt", "hello, world\n"},
      {"long.txt", text},
      {"empty", ""},
      {"run.sh", "#!/bin/sh\necho hi\n"},
      {"main.c", "#include <stdio.h>\nint main(void) { return 0; }\n"},
      {"data.bin", binary},
      {"notes.txt.gz", cli_test::compressed("hello, world\n", ARCHIVE_FILTER_GZIP)},
      {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29)},
      {"program", read_whole(FNS_ELF_PROGRAM)},
      {"latin1.txt", "caf\xe9 au lait\n"},
      {"utf8.txt", "caf\xc3\xa9 au lait\n"},
  };
  for (const auto &[file, bytes] : files) {
    const std::string path = dir_ + "/" + file;
    // The temporary stream closes at the end of the statement, flushing the bytes before anything
    // reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    regular_.push_back({path, bytes});
  }
  std::filesystem::create_directory(dir_ + "/folder");
  paths_.push_back(dir_ + "/folder");
  std::filesystem::create_symlink("notes.txt", dir_ + "/link");
  paths_.push_back(dir_ + "/link");
  std::filesystem::create_symlink("nowhere", dir_ + "/broken");
  paths_.push_back(dir_ + "/broken");
  paths_.push_back(dir_ + "/missing");
  // A device: described from its status, or read with -s.
  paths_.push_back("/dev/null");
}

Files::~Files() {
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

}  // namespace library_test
