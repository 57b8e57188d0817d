// fns-classify with shared-mime-info: --mime-info reads the fixtures'
// directories as the system's (through XDG_DATA_HOME and XDG_DATA_DIRS),
// --db reads one XML file, --print-db writes the conversion as TOML that
// gives the same answers, --lint reports what was left out, and a machine
// without the database gets one line and status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

const std::string data = FNS_HOST_TEST_DATA;

Outcome with_xdg(const std::string &home, const std::string &dirs, std::vector<std::string> args) {
  std::vector<std::string> all = {"XDG_DATA_HOME=" + home, "XDG_DATA_DIRS=" + dirs, FNS_CLASSIFY};
  all.insert(all.end(), args.begin(), args.end());
  return run("/usr/bin/env", all);
}

Outcome fixture(std::vector<std::string> args) {
  return with_xdg(data + "/xdg/user", data + "/xdg/system", std::move(args));
}

// Files for the fixture's types: by name, by magic, chosen among several
// types of one name, and the fallbacks.
std::vector<std::string> sample_files() {
  return {
      write_file("mi-notes.txt", std::string("\x01\x02", 2)),
      write_file("mi-a.dat", std::string("\xfa\xde\x01", 3)),
      write_file("mi-b.dat", "some notes\n"),
      write_file("mi-c.dat", "FNSA\x01 in a record"),
      write_file("mi-image", std::string("ISNF\x02\x01", 6)),
      write_file("mi-script", "#!/usr/bin/fns\nrun\n"),
      write_file("mi-words", "words\n"),
      write_file("mi-binary", std::string("\x00\x01", 2)),
      write_file("mi-empty", ""),
      write_file("mi-user.fnarc", "x"),
  };
}

TEST(MimeInfoCli, ClassifiesWithTheSystemsDatabase) {
  std::vector<std::string> args = {"--mime-info", "--mime-type", "-b"};
  for (const auto &f : sample_files()) args.push_back(f);
  const Outcome out = fixture(args);
  ASSERT_EQ(out.status, 0) << out.err;
  const std::vector<std::string> expected = {
      "text/plain",         "application/x-fns-data",   "text/x-fns-notes",
      "application/x-fns-record", "application/x-fns-image", "text/x-fns-script",
      "text/plain",         "application/octet-stream", "inode/x-empty",
      "application/x-fns-archive",
  };
  EXPECT_EQ(lines(out.out), expected);
}

TEST(MimeInfoCli, ThePrintedDatabaseGivesTheSameAnswers) {
  const Outcome printed = fixture({"--mime-info", "--print-db"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string toml = write_file("mi-converted.toml", printed.out);
  std::vector<std::string> files = sample_files();
  // Every fixture file too, and the tree's: names and contents of all sorts.
  for (const char *name : {"image.png", "notes.gz", "prog", "lib", "tool", "bundle.tar", "empty.c", "binary.c", "blob"})
    files.push_back(tree().path(name));
  for (const char *mode : {"", "--mime"}) {
    std::vector<std::string> a = {"--mime-info"}, b = {"--db", toml};
    for (auto *args : {&a, &b}) {
      if (*mode != '\0') args->push_back(mode);
      args->insert(args->end(), files.begin(), files.end());
    }
    const Outcome from_xml = fixture(a), from_toml = fixture(b);
    ASSERT_EQ(from_xml.status, 0) << from_xml.err;
    ASSERT_EQ(from_toml.status, 0) << from_toml.err;
    EXPECT_EQ(from_xml.out, from_toml.out);
  }
  // The lines --list gives are the printed text's.
  const Outcome listed = fixture({"--mime-info", "--list"});
  const Outcome relisted = fixture({"--db", toml, "--list"});
  const auto a = lines(listed.out), b = lines(relisted.out);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(a[i].substr(a[i].find(':')), b[i].substr(b[i].find(':'))) << i;
}

TEST(MimeInfoCli, AnXmlFileAsTheDatabase) {
  const Outcome out = fixture({"--db", data + "/xdg/system/mime/packages/fns-test.xml", "--mime-type", "-b",
                               write_file("mi-x.fna", "x")});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "application/x-fns-archive\n");
  const Outcome other = fixture({"--db", write_file("mi-other.xml", "<?xml version='1.0'?>\n<other/>\n"), "--list"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(lines(other.err).size(), 1U) << other.err;
}

TEST(MimeInfoCli, LintReportsWhatWasLeftOut) {
  const Outcome out = fixture({"--db", data + "/refusals.xml", "--lint"});
  EXPECT_EQ(out.status, 1) << out.err;
  const auto report = lines(out.out);
  ASSERT_GE(report.size(), 2U);
  EXPECT_NE(report.front().find("refusals.xml:6: application/x-fns-negated: left out: pattern '*.[!a]x'"),
            std::string::npos)
      << report.front();
  EXPECT_NE(out.out.find("shared-mime-info: 8 types, 0 imported with all their rules, 8 with rules left out (12 rules)"),
            std::string::npos)
      << out.out;
  // Nothing is left out of the fixture's database, but its two rules of one
  // magic at two priorities leave the lower one never tried, which is told.
  const Outcome whole = fixture({"--mime-info", "--lint"});
  EXPECT_EQ(whole.status, 1) << whole.out;
  const auto told = lines(whole.out);
  ASSERT_EQ(told.size(), 3U) << whole.out;
  EXPECT_NE(told[1].find("entry 'application/x-fns-low magic 1': warning: never tried: entry "
                         "'application/x-fns-high magic 1'"),
            std::string::npos)
      << told[1];
  EXPECT_NE(told[2].find(": 33 entries, 0 refused, 1 warning"), std::string::npos) << told[2];
}

TEST(MimeInfoCli, NoDatabaseInstalled) {
  const Outcome out = with_xdg("/nonexistent/home", "/nonexistent/a:/nonexistent/b", {"--mime-info", "x"});
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.err,
            "fns-classify: no shared-mime-info database installed (no *.xml in /nonexistent/home/mime/packages, "
            "/nonexistent/a/mime/packages, /nonexistent/b/mime/packages)\n");
  EXPECT_EQ(out.out, "");
  const Outcome both = fixture({"--mime-info", "--db", "x.toml", "x"});
  EXPECT_EQ(both.status, 2);
}

}  // namespace
}  // namespace cli_test
