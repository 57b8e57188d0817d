// A command line of FILEs and plain flags is read without CLI11: it must
// come to the options CLI11 makes of it, and anything else must still reach
// CLI11.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

struct Read {
  std::optional<cli::Options> options;
  int status = -1;
};

Read parse(std::vector<std::string> args, cli::Reading reading) {
  args.insert(args.begin(), "fns-classify");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Read read;
  read.options = cli::parse_options(static_cast<int>(args.size()), argv.data(), read.status, reading);
  return read;
}

// Each spelling the quick reading knows, alone and among others, in any order.
const std::vector<std::vector<std::string>> plain_lines = {
    {"a"},
    {"a", "b", "", "c d"},
    {"-b", "a"},
    {"--brief", "a", "-b"},
    {"-i", "a"},
    {"--mime", "a"},
    {"--mime-type", "a"},
    {"--mime-encoding", "a"},
    {"--mime-type", "--mime-encoding", "a"},
    {"--mime-info", "a"},
    {"--no-cache", "--mime-info", "a"},
    {"-z", "a"},
    {"--uncompress", "a"},
    {"-Z", "a"},
    {"--uncompress-noreport", "a"},
    {"-s", "a"},
    {"--special-files", "a"},
    {"-E", "a"},
    {"-k", "a"},
    {"--keep-going", "a"},
    {"-n", "a"},
    {"--no-buffer", "a"},
    {"-p", "a"},
    {"--preserve-date", "a"},
    {"-N", "--no-pad", "a"},
    {"-S", "--no-sandbox", "a"},
    {"a", "-b", "b", "-i", "c", "-z", "-k"},
};

TEST(OptionsReading, PlainCommandLinesComeToWhatCli11MakesOfThem) {
  for (const auto &line : plain_lines) {
    const Read quick = parse(line, cli::Reading::quickest);
    const Read full = parse(line, cli::Reading::with_cli11);
    ASSERT_TRUE(full.options.has_value()) << line[0];
    ASSERT_TRUE(quick.options.has_value()) << line[0];
    EXPECT_TRUE(*quick.options == *full.options) << "first argument " << line[0] << " of " << line.size();
  }
}

TEST(OptionsReading, PosixlyCorrectFollowsLinksEitherWay) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  const Read quick = parse({"-b", "a"}, cli::Reading::quickest);
  const Read full = parse({"-b", "a"}, cli::Reading::with_cli11);
  ::unsetenv("POSIXLY_CORRECT");
  ASSERT_TRUE(quick.options && full.options);
  EXPECT_TRUE(quick.options->follow_links);
  EXPECT_TRUE(*quick.options == *full.options);
}

// What the quick reading does not know goes to CLI11 whole: clusters,
// values, options with more to them, mistakes. Each line comes to what
// CLI11 makes of it, and to what its plain form gives, or is refused.
TEST(OptionsReading, AnythingElseIsCli11s) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> same = {
      {{"-bi", "a"}, {"-b", "-i", "a"}},
      {{"--mime-info=1", "a"}, {"--mime-info", "a"}},
      {{"--", "-b"}, {"-b"}},
      {{"-L", "a", "-h"}, {"a"}},
  };
  for (const auto &[line, plain] : same) {
    const Read got = parse(line, cli::Reading::quickest);
    const Read full = parse(line, cli::Reading::with_cli11);
    ASSERT_TRUE(got.options.has_value()) << line[0];
    ASSERT_TRUE(full.options.has_value()) << line[0];
    EXPECT_TRUE(*got.options == *full.options) << line[0];
    if (line[0] == "--") {
      EXPECT_EQ(got.options->files, std::vector<std::string>{"-b"});
      continue;
    }
    const Read as_plain = parse(plain, cli::Reading::quickest);
    ASSERT_TRUE(as_plain.options.has_value()) << line[0];
    EXPECT_TRUE(*got.options == *as_plain.options) << line[0];
  }
  const std::vector<std::vector<std::string>> refused = {
      {"--json", "-i", "a"}, {"-b", "--bogus", "a"}, {"-m", "x", "a"}, {"-b"}, {"--mime-info", "--db", "x", "a"}};
  for (const auto &line : refused) {
    const Read got = parse(line, cli::Reading::quickest);
    EXPECT_FALSE(got.options.has_value()) << line[0];
    EXPECT_EQ(got.status, 2) << line[0];
  }
}

}  // namespace
