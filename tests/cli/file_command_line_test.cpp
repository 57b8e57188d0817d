// file(1)'s command line (version 5.44's --help): each option either has
// file's effect or is refused with a reason and status 2. The expected
// lines are written down here from file's documented behaviour.
#include <archive.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/compressed_data.h"
#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

const std::string shell = shell_script;

struct Files {
  std::string script, c, json, csv, gz, png, elf;
};

const Files &files() {
  static const Files f = [] {
    Files made;
    made.script = tree().path("tool");
    made.c = write_file("exclude.c", "int main(void) { return 0; }\n");
    made.json = write_file("exclude-data", "{\"a\": [1, 2]}\n");
    made.csv = write_file("exclude.csv", "a,b,c\n1,2,3\n4,5,6\n");
    made.gz = write_file("exclude-script.gz", compressed("#!/bin/sh\necho hi\n", ARCHIVE_FILTER_GZIP));
    made.png = tree().path("image.png");
    made.elf = tree().path("prog");
    return made;
  }();
  return f;
}

std::vector<std::string> all_files() {
  const Files &f = files();
  return {f.script, f.c, f.json, f.csv, f.gz, f.png, f.elf};
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// -e TEST turns off what fns-classify has of file's test: the lines for the
// same files without it, with the lines each test changes.
TEST(Exclude, EachTestTurnsOffItsPart) {
  const Outcome plain = classify(with({"-b"}, all_files()));
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The program built for the test: its ELF details (machine, build ID)
  // are the compiler's; its header's part ends where "dynamically linked"
  // begins, and only that part follows the kind with -e elf.
  const auto plain_lines = lines(plain.out);
  ASSERT_EQ(plain_lines.size(), 7u);
  const std::string elf = plain_lines[6];
  const std::string pie = "ELF 64-bit LSB pie executable";
  ASSERT_EQ(elf.rfind(pie + ", ", 0), 0u) << elf;
  const std::size_t linked = elf.find(", dynamically linked");
  ASSERT_NE(linked, std::string::npos) << elf;
  const std::vector<std::string> kinds = {shell,
                                          "C source, ASCII text",
                                          "JSON text data",
                                          "CSV text",
                                          "gzip compressed data, from Unix, original size modulo 2^32 18",
                                          image_png_kind,
                                          elf};
  ASSERT_EQ(plain_lines, kinds);
  const auto changed = [&](std::vector<std::pair<std::size_t, std::string>> changes) {
    std::vector<std::string> out = kinds;
    for (auto &[at, kind] : changes) out[at] = kind;
    return out;
  };
  const struct {
    const char *test;
    std::vector<std::string> lines;
  } cases[] = {
      // Text is data once the entries that want text are left out.
      {"ascii", changed({{0, "data"}, {1, "data"}, {2, "data"}, {3, "data"}})},
      {"text", changed({{0, "data"}, {1, "data"}, {2, "data"}, {3, "data"}})},
      // Every entry with a magic test is left out (JSON is known by its
      // first bytes); the text ones and those that test the name alone
      // remain (a script is text, C source is *.c, CSV *.csv).
      {"soft", changed({{0, "ASCII text executable"}, {2, "ASCII text"}, {4, "data"}, {5, "data"}, {6, "data"}})},
      {"json", changed({{2, "ASCII text"}})},
      {"csv", changed({{3, "ASCII text"}})},
      // These change no kind.
      {"encoding", kinds},
      {"compress", kinds},
      // The ELF header's part alone after the kind, as file -e elf gives it.
      {"elf", changed({{6, elf.substr(0, linked)}})},
      {"apptype", kinds},
      {"cdf", kinds},
      {"tar", kinds},
      {"tokens", kinds},
  };
  for (const auto &c : cases) {
    const Outcome got = classify(with({"-b", "-e", c.test}, all_files()));
    EXPECT_EQ(got.status, 0) << c.test << got.err;
    EXPECT_EQ(lines(got.out), c.lines) << c.test;
    EXPECT_EQ(classify(with({"-b", "--exclude", c.test}, all_files())).out, got.out) << c.test;
    EXPECT_EQ(classify(with({"-b", "--exclude-quiet", c.test}, all_files())).out, got.out) << c.test;
  }
  // Several at once, as debhelper gives them.
  const Outcome debhelper = classify(with({"--brief", "-e", "apptype", "-e", "ascii", "-e", "encoding", "-e", "cdf",
                                           "-e", "compress", "-e", "tar", "--"},
                                          {files().elf, files().png, files().script}));
  EXPECT_EQ(debhelper.status, 0) << debhelper.err;
  EXPECT_EQ(lines(debhelper.out), (std::vector<std::string>{kinds[6], kinds[5], "data"}));
}

TEST(Exclude, CharsetsAndTheLookInside) {
  const Files &f = files();
  // encoding: every charset is binary; the types stay.
  EXPECT_EQ(classify({"-b", "-i", f.script, f.c}).out,
            "text/x-shellscript; charset=us-ascii\ntext/x-c; charset=us-ascii\n");
  EXPECT_EQ(classify({"-b", "-i", "-e", "encoding", f.script, f.c}).out,
            "text/x-shellscript; charset=binary\ntext/x-c; charset=binary\n");
  EXPECT_EQ(classify({"-b", "--mime-encoding", "-e", "encoding", "-z", f.gz}).out, "binary\n");
  // ascii: the type is the generic one, the charset is still the text's.
  EXPECT_EQ(classify({"-b", "-i", "-e", "ascii", f.script}).out, "application/octet-stream; charset=us-ascii\n");
  // compress: -z and -Z look inside nothing.
  const std::string gz = "gzip compressed data, from Unix, original size modulo 2^32 18";
  EXPECT_EQ(classify({"-b", "-z", f.gz}).out, shell + " (" + gz + ")\n");
  EXPECT_EQ(classify({"-b", "-z", "-e", "compress", f.gz}).out, gz + "\n");
  EXPECT_EQ(classify({"-b", "-Z", "-e", "compress", f.gz}).out, gz + "\n");
  // --explain says why a left-out entry was skipped.
  const Outcome explained = classify({"--explain", "-e", "soft", f.png});
  EXPECT_NE(explained.out.find("skipped: turned off by -e"), std::string::npos) << explained.out;
}

TEST(Exclude, AnUnknownTestIsABadOptionUnlessQuiet) {
  const Files &f = files();
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-e", "bogus", f.png},
                                               {"--exclude", "Soft", f.png},
                                               {"-e", "soft", "-e", "", f.png}}) {
    const Outcome got = classify(args);
    EXPECT_EQ(got.status, 2) << args[1];
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err.rfind("fns-classify: -e: unknown test '", 0), 0u) << got.err;
    EXPECT_NE(got.err.find("apptype, ascii, cdf"), std::string::npos) << got.err;
  }
  const Outcome quiet = classify({"-b", "--exclude-quiet", "bogus", f.png});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, std::string(image_png_kind) + "\n");
  // -e takes one TEST: the next argument is a FILE.
  const Outcome one = classify({"-b", "-e", "tar", f.png, f.script});
  EXPECT_EQ(one.out, image_png_kind + ("\n" + shell) + "\n");
  EXPECT_EQ(classify({"-e"}).status, 2);
}

// file(1)'s options that concern its own magic files, limits and output
// forms the database cannot give: refused, saying why, before any file.
TEST(FileOptions, ThoseNotOfferedAreRefusedWithTheirReason) {
  const struct {
    std::vector<std::string> args;
    const char *named;
  } cases[] = {
      {{"-m", "/usr/share/misc/magic"}, "--magic-file"},
      {{"--magic-file", "x"}, "--magic-file"},
      {{"-C"}, "--compile"},
      {{"-c"}, "--checking-printout"},
      {{"-l"}, "-l"},
      {{"-P", "bytes=100"}, "--parameter"},
      {{"--parameter", "name=5"}, "--parameter"},
      {{"-d"}, "--debug"},
      {{"--apple"}, "--apple"},
      {{"--extension"}, "--extension"},
      {{"--raw"}, "--raw"},
  };
  for (const auto &c : cases) {
    const Outcome got = classify(with(c.args, {files().png}));
    EXPECT_EQ(got.status, 2) << c.args[0];
    EXPECT_EQ(got.out, "") << c.args[0];
    EXPECT_EQ(got.err.rfind(std::string("fns-classify: ") + c.named + " is not offered: ", 0), 0u) << got.err;
  }
  // The help lists them with their reasons.
  const Outcome help = classify({"--help"});
  EXPECT_NE(help.out.find("not offered: file(1)'s magic files"), std::string::npos) << help.out;
}

// -S, --no-sandbox: file's sandbox off; there is none here, and the option
// is in --help, where debhelper looks for it before giving it.
TEST(FileOptions, NoSandboxIsAcceptedAndListed) {
  const Outcome plain = classify(with({"-b"}, all_files()));
  EXPECT_EQ(classify(with({"-b", "-S"}, all_files())).out, plain.out);
  EXPECT_EQ(classify(with({"-b", "--no-sandbox"}, all_files())).out, plain.out);
  EXPECT_NE(classify({"--help"}).out.find("--no-sandbox"), std::string::npos);
}

// -p, --preserve-date: the access time a file had before it was read.
TEST(FileOptions, PreserveDateLeavesTheAccessTimeAsItWas) {
  const std::string path = write_file("atime.sh", "#!/bin/sh\n");
  // An access time before the change time: a read on a relatime mount
  // updates it then.
  const struct timespec times[2] = {{1000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
  for (const char *flag : {"-p", "--preserve-date"}) {
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const Outcome got = classify({"-b", flag, path});
    EXPECT_EQ(got.out, shell + "\n") << flag;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000) << flag;
  }
  // Without it, a file system that keeps access times records the read.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  classify({"-b", path});
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  if (st.st_atim.tv_sec == 1000000) GTEST_SKIP() << "this file system does not record reads (noatime)";
}

// Every option of file 5.44's --help, each with file's effect on a small
// set of files (the refused ones are above): the option, and the lines it
// gives for the PNG image data and the shell script.
TEST(FileOptions, EveryOptionOfFileHasFilesEffect) {
  const std::string png = files().png, script = files().script;
  const std::string gz = files().gz;
  const std::string list = write_file("help-list", script + "\n");
  const std::string link = tree().path("link");
  using namespace std::string_literals;
  const std::string kind = image_png_kind;
  const std::string gz_kind = "gzip compressed data, from Unix, original size modulo 2^32 18";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{png, script}, png + ": " + kind + "\n" + script + ": " + shell + "\n"},
      {{"-b", png}, kind + "\n"},
      {{"--brief", png}, kind + "\n"},
      {{"-z", "-b", gz}, shell + " (" + gz_kind + ")\n"},
      {{"-Z", "-b", gz}, shell + "\n"},
      {{"-e", "compress", "-b", "-z", gz}, gz_kind + "\n"},
      {{"--exclude-quiet", "nothing", "-b", png}, kind + "\n"},
      {{"-f", list, "-b", png}, shell + "\n" + kind + "\n"},
      {{"--files-from", list, "-b"}, shell + "\n"},
      {{"-F", "|", png}, png + "| " + kind + "\n"},
      {{"--separator", "|", png}, png + "| " + kind + "\n"},
      {{"-i", "-b", script}, "text/x-shellscript; charset=us-ascii\n"},
      {{"--mime", "-b", png}, "image/png; charset=binary\n"},
      {{"--mime-type", "-b", script}, "text/x-shellscript\n"},
      {{"--mime-encoding", "-b", script}, "us-ascii\n"},
      {{"-k", "-b", png}, kind + "\n"},
      {{"--keep-going", "-b", png}, kind + "\n"},
      {{"-L", "-b", link}, kind + "\n"},
      {{"--dereference", "-b", link}, kind + "\n"},
      {{"-h", "-b", link}, "symbolic link to image.png\n"},
      {{"--no-dereference", "-b", link}, "symbolic link to image.png\n"},
      {{"-n", "-b", png}, kind + "\n"},
      {{"--no-buffer", "-b", png}, kind + "\n"},
      {{"-N", png}, png + ": " + kind + "\n"},
      {{"--no-pad", png}, png + ": " + kind + "\n"},
      {{"-0", png}, png + "\0: "s + kind + "\n"},
      {{"--print0", png}, png + "\0: "s + kind + "\n"},
      {{"-p", "-b", png}, kind + "\n"},
      {{"--preserve-date", "-b", png}, kind + "\n"},
      {{"-s", "-b", "/dev/null"}, "empty\n"},
      {{"--special-files", "-b", "/dev/null"}, "empty\n"},
      {{"-S", "-b", png}, kind + "\n"},
      {{"--no-sandbox", "-b", png}, kind + "\n"},
      {{"-E", "-b", png}, kind + "\n"},
      {{"-v"}, "fns-classify 1.0\n"},
      {{"--version"}, "fns-classify 1.0\n"},
  };
  for (const auto &c : cases) {
    const Outcome got = classify(c.args);
    EXPECT_EQ(got.status, 0) << testing::PrintToString(c.args) << got.err;
    EXPECT_EQ(got.out, c.out) << testing::PrintToString(c.args);
  }
  const Outcome help = classify({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--exclude"), std::string::npos);
}

}  // namespace
}  // namespace cli_test
