// A database written before entries could refine one another, name kinds
// apart from their entry names or ask for text: the built-in database as it
// was (tests/cli/data/legacy_types.toml) still reads, and gives the answers
// it gave, its limits included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

struct Answer {
  const char *file;
  const char *name;
  const char *mime;
};

const Answer legacy_answers[] = {
    {"image.png", "PNG image", "image/png"},
    {"notes.gz", "gzip compressed data", "application/gzip"},
    // One test per entry: ELF files are told apart by name only.
    {"prog", "ELF executable", "application/x-executable"},
    {"lib", "ELF executable", "application/x-executable"},
    {"object", "ELF executable", "application/x-executable"},
    {"libnamed.so.1", "ELF shared library", "application/x-sharedlib"},
    {"tool", "POSIX shell script", "text/x-shellscript"},
    {"bundle.tar", "tar archive", "application/x-tar"},
    {"empty", "empty", "inode/x-empty"},
    // No entry asks for text: names alone decide, and text is data.
    {"empty.c", "C source", "text/x-c"},
    {"binary.c", "C source", "text/x-c"},
    {"blob", "data", "application/octet-stream"},
    {"spaced", "script with an interpreter line", "text/plain"},  // "#! /bin/sh" misses the shell entry
};

TEST(LegacyDatabase, GivesTheAnswersItGaveBefore) {
  std::filesystem::copy_file(tree().path("lib"), tree().path("libnamed.so.1"),
                             std::filesystem::copy_options::overwrite_existing);
  write_file("spaced", "#! /bin/sh\necho\n");
  std::vector<std::string> args = {"--db", FNS_LEGACY_TYPES, "-b"};
  for (const auto &a : legacy_answers) args.push_back(tree().path(a.file));
  const Outcome names = classify(args);
  ASSERT_EQ(names.status, 0) << names.err;
  args.insert(args.begin(), "--mime-type");
  const Outcome mimes = classify(args);
  const auto name_lines = lines(names.out), mime_lines = lines(mimes.out);
  ASSERT_EQ(name_lines.size(), std::size(legacy_answers)) << names.out;
  ASSERT_EQ(mime_lines.size(), std::size(legacy_answers)) << mimes.out;
  for (std::size_t i = 0; i < std::size(legacy_answers); ++i) {
    EXPECT_EQ(name_lines[i], legacy_answers[i].name) << legacy_answers[i].file;
    EXPECT_EQ(mime_lines[i], legacy_answers[i].mime) << legacy_answers[i].file;
  }
}

TEST(LegacyDatabase, ListsAsBeforeAndLintsClean) {
  const Outcome listed = classify({"--db", FNS_LEGACY_TYPES, "--list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto out = lines(listed.out);
  ASSERT_FALSE(out.empty());
  // "FILE:LINE: NAME<TAB>MIME": no tree, no notes.
  EXPECT_EQ(out[0], std::string(FNS_LEGACY_TYPES) + ":18: ELF relocatable object\tapplication/x-object");
  EXPECT_EQ(out.back(), std::string(FNS_LEGACY_TYPES) + ":399: data\tapplication/octet-stream");
  const Outcome linted = classify({"--db", FNS_LEGACY_TYPES, "--lint"});
  EXPECT_EQ(linted.status, 0) << linted.out;
  EXPECT_EQ(linted.out, std::string(FNS_LEGACY_TYPES) + ": 56 entries, 0 refused\n");
}

}  // namespace
}  // namespace cli_test
