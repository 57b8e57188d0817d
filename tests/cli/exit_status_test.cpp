// Exit status: 0 when the run did its job (unreadable and unrecognised files
// included), 1 for a cookie that no longer agrees or a refused entry found by
// --lint, 2 for trouble. Database errors stop the run before any file is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

struct StatusCase {
  const char *what;
  std::vector<std::string> args;
  int status;
  const char *err;  // a part of standard error ("" for an empty one)
  bool out = false; // whether anything reaches standard output
};

std::vector<StatusCase> status_cases() {
  const std::string png = tree().path("image.png");
  return {
      {"a file named", {png}, 0, "", true},
      {"a file that cannot be opened", {tree().path("no-such-file")}, 0, "", true},
      {"a file no entry knows", {"--db", tree().path("kinds.toml"), tree().path("blob")}, 0, "", true},
      {"help", {"--help"}, 0, "", true},
      {"a clean lint", {"--lint"}, 0, "", true},
      {"no FILE", {}, 2, "no FILE given"},
      {"an unknown option", {"--frobnicate", png}, 2, "--frobnicate"},
      {"no workers", {"-j", "0", png}, 2, "jobs"},
      {"workers not a number", {"--jobs", "many", png}, 2, "jobs"},
      {"a negative sample size", {"--bytes", "-1", png}, 2, "bytes"},
      {"MIME types and JSON at once", {"-i", "--json", png}, 2, "excludes"},
      {"two tools at once", {"--lint", "--list"}, 2, "excludes"},
      {"a tool given a FILE", {"--lint", png}, 2, "take no FILE"},
      {"--check-cookie without its COOKIE", {"--check-cookie", "PNG image"}, 2, "check-cookie"},
      {"an unknown entry name", {"--cookie", "no such kind"}, 2, "no entry named 'no such kind'"},
      {"a module that cannot be loaded", {"--module", tree().path("no-such.so"), png}, 2, "cannot load the module"},
      {"a database that cannot be read", {"--db", tree().path("no-such.toml"), png}, 2, "cannot read the database"},
      {"a list that cannot be read", {"-f", tree().path("no-such-list"), png}, 2, "cannot read the list"},
      {"a list that is a directory", {"-f", tree().path("dir"), png}, 2, "(Is a directory)"},
  };
}

TEST(ExitStatus, Table) {
  for (const auto &c : status_cases()) {
    const Outcome got = classify(c.args);
    EXPECT_EQ(got.status, c.status) << c.what << "\n" << got.err;
    if (*c.err == '\0') {
      EXPECT_EQ(got.err, "") << c.what;
    } else {
      EXPECT_NE(got.err.find(c.err), std::string::npos) << c.what << ": " << got.err;
    }
    EXPECT_EQ(!got.out.empty(), c.out) << c.what << ": " << got.out;
  }
}

TEST(ExitStatus, OneForADisagreeingCookieOrARefusedEntry) {
  const Outcome cookie = classify({"--check-cookie", "PNG image", "(FNS_FILENAME,no-type,<*.png>)"});
  EXPECT_EQ(cookie.status, 1);
  const std::string db = write_file("refusing.toml", "attributes = ['FNS_MAGIC_OFFSET', 'FNS_MAGIC_TYPE', "
                                                     "'FNS_MAGIC_MATCH']\n[[entry]]\nname = 'x'\nFNS_MAGIC_OFFSET "
                                                     "= '0'\nFNS_MAGIC_TYPE = 'strung'\nFNS_MAGIC_MATCH = 'x'\n");
  const Outcome lint = classify({"--db", db, "--lint"});
  EXPECT_EQ(lint.status, 1) << lint.out;
  // The same database stops a classifying run: trouble, not a verdict.
  EXPECT_EQ(classify({"--db", db, tree().path("image.png")}).status, 2);
}

// Output that cannot be written is trouble, whichever part of the program
// writes it and however much it writes.
TEST(ExitStatus, OutputThatCannotBeWritten) {
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) many.push_back(tree().path(i % 2 ? "image.png" : "tool"));
  auto many_parallel = many;
  many_parallel.insert(many_parallel.begin(), {"-j", "4"});
  const std::vector<std::vector<std::string>> runs = {
      {tree().path("image.png")},
      many,
      many_parallel,
      {"--explain", tree().path("image.png")},
      {"--list"},
      {"--lint"},
      {"--print-db"},
      {"--cookie", "PNG image"},
      {"--check-cookie", "PNG image", "x"},
  };
  for (const auto &args : runs) {
    for (const bool closed : {false, true}) {
      RunOptions how;
      if (closed) {
        how.close_stdout = true;
      } else {
        how.stdout_path = "/dev/full";
      }
      const Outcome got = classify(args, how);
      EXPECT_EQ(got.status, 2) << args[0] << (closed ? " (closed)" : " (/dev/full)");
      EXPECT_NE(got.err.find("cannot write the output"), std::string::npos) << args[0] << ": " << got.err;
    }
  }
}

struct DatabaseCase {
  const char *what;
  const char *text;
  const char *where;   // ":line:column:" after the file's name
  const char *reason;  // the rest of the line, or a part of it for toml++'s own words
  bool whole_reason;
};

const DatabaseCase database_cases[] = {
    {"bad TOML", "attributes = ['FNS_FILENAME']\n[[entry]]\nname = 'a\n", ":3:", "", false},
    {"an entry without a name", "attributes = ['FNS_FILENAME']\n[[entry]]\nFNS_FILENAME = '*.c'\n", ":2:1:",
     "entry without a 'name'", true},
    {"a duplicate name", "attributes = []\n[[entry]]\nname = 'a'\n[[entry]]\nname = 'a'\n", ":5:8:",
     "duplicate entry name 'a'", true},
    {"an undeclared key", "attributes = ['FNS_FILENAME']\n[[entry]]\nname = 'a'\nFNS_MAGIC_TYPE = 'byte'\n", ":4:1:",
     "entry 'a' uses 'FNS_MAGIC_TYPE', which 'attributes' does not declare", true},
    {"a value that is not a string", "attributes = ['FNS_MAGIC_OFFSET']\n[[entry]]\nname = 'a'\nFNS_MAGIC_OFFSET = 4\n",
     ":4:20:", "'FNS_MAGIC_OFFSET' of entry 'a' must be a string ('...' keeps backslashes as written)", true},
    {"no attributes list", "[[entry]]\nname = 'a'\n", ":1:1:",
     "missing 'attributes', the list of attribute names the database uses", true},
};

// The database is read before any file: were the list below read, opening
// the FIFO would block, since nothing ever writes to it.
TEST(DatabaseErrors, OneLineWithFileLineColumnAndReasonBeforeAnyFileIsRead) {
  int n = 0;
  for (const auto &c : database_cases) {
    const std::string db = write_file("error-" + std::to_string(n++) + ".toml", c.text);
    const Outcome got = classify({"--db", db, "-f", tree().path("fifo"), tree().path("image.png")});
    EXPECT_EQ(got.status, 2) << c.what;
    EXPECT_EQ(got.out, "") << c.what;
    EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << c.what << ": " << got.err;
    const std::string start = "fns-classify: " + db + c.where;
    ASSERT_EQ(got.err.rfind(start, 0), 0u) << c.what << ": " << got.err;
    if (c.whole_reason) {
      EXPECT_EQ(got.err, start + " " + c.reason + "\n") << c.what;
    } else {
      // toml++ words its own reasons: a column, then a reason of some length.
      std::size_t at = start.size();
      while (at < got.err.size() && std::isdigit(static_cast<unsigned char>(got.err[at]))) ++at;
      EXPECT_GT(at, start.size()) << c.what << ": no column: " << got.err;
      EXPECT_EQ(got.err.compare(at, 2, ": "), 0) << c.what << ": " << got.err;
      EXPECT_GT(got.err.size(), at + 3) << c.what << ": no reason given";
    }
  }
}

TEST(DatabaseErrors, AFileThatCannotBeReadSaysWhy) {
  const struct {
    std::string path;
    const char *reason;
  } cases[] = {
      {tree().path("no-such.toml"), "No such file or directory"},
      {tree().path("dir"), "Is a directory"},
  };
  for (const auto &c : cases) {
    const Outcome got = classify({"--db", c.path, "-f", tree().path("fifo")});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "fns-classify: " + c.path + ": cannot read the database: " + c.reason + "\n");
  }
}

}  // namespace
}  // namespace cli_test
