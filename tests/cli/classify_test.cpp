// What fns-classify says about each kind of file, with the built-in database.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

struct Kind {
  const char *file;
  const char *name;  // the line's text after "FILE: "
  const char *mime;
  const char *charset;
  // The name is followed by ", " and what the file's headers say, which
  // depends on the compiler that built it (elf_test.cpp has those details
  // for files made by hand).
  bool details = false;
};

// Whether a line's kind is the expected one.
bool kind_is(const std::string &line, const std::string &before, const Kind &kind) {
  const std::string expected = before + kind.name;
  if (!kind.details) return line == expected;
  return line.rfind(expected + ", ", 0) == 0;
}

// Special files are described by their status; the MIME types and charsets
// follow file(1).
const Kind kinds[] = {
    {"image.png", image_png_kind, "image/png", "binary"},
    {"notes.gz", notes_gz_kind, "application/gzip", "binary"},
    // Told apart by their headers alone, whatever their names.
    {"prog", "ELF 64-bit LSB pie executable", "application/x-pie-executable", "binary", true},
    {"lib", "ELF 64-bit LSB shared object", "application/x-sharedlib", "binary", true},
    {"fixed", "ELF 64-bit LSB executable", "application/x-executable", "binary", true},
    {"object", "ELF 64-bit LSB relocatable", "application/x-object", "binary", true},
    {"tool", "POSIX shell script, ASCII text executable", "text/x-shellscript", "us-ascii"},
    {"bundle.tar", "POSIX tar archive", "application/x-tar", "binary"},
    {"empty", "empty", "inode/x-empty", "binary"},
    // Text kinds named by name apply to text only: not to an empty file,
    // nor to binary bytes.
    {"empty.c", "empty", "inode/x-empty", "binary"},
    {"binary.c", "data", "application/octet-stream", "binary"},
    {"blob", "ASCII text", "text/plain", "us-ascii"},
    {"dir", "directory", "inode/directory", "binary"},
    {"link", "symbolic link to image.png", "inode/symlink", "binary"},
    {"dirlink", "symbolic link to dir", "inode/symlink", "binary"},
    {"dangling", "broken symbolic link to nowhere", "inode/symlink", "binary"},
    {"fifo", "fifo (named pipe)", "inode/fifo", "binary"},
    {"socket", "socket", "inode/socket", "binary"},
};

std::vector<std::string> all_files() {
  std::vector<std::string> files;
  for (const auto &k : kinds) files.push_back(tree().path(k.file));
  return files;
}

TEST(Classify, OneLinePerFileInTheOrderGiven) {
  const auto files = all_files();
  const Outcome got = classify(files);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), files.size()) << got.out;
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(kind_is(out[i], files[i] + ": ", kinds[i])) << out[i];
}

// The three MIME outputs, with and without the file name: -i gives the type
// and the charset, --mime-type the type alone, --mime-encoding the charset
// alone; the last two together are -i, as with file(1).
TEST(Classify, MimeOutputsAndBrief) {
  const auto files = all_files();
  const auto run_with = [&](std::initializer_list<std::string> options) {
    auto args = files;
    args.insert(args.begin(), options);
    const Outcome got = classify(args);
    EXPECT_EQ(got.status, 0) << got.err;
    const auto out = lines(got.out);
    EXPECT_EQ(out.size(), files.size()) << got.out;
    return out;
  };
  const auto mime = run_with({"-i"}), type = run_with({"--mime-type"}), encoding = run_with({"--mime-encoding"});
  const auto brief = run_with({"-b"}), brief_mime = run_with({"-b", "--mime"});
  const auto both = run_with({"--mime-type", "--mime-encoding", "-b"});
  ASSERT_EQ(mime.size(), files.size());
  for (std::size_t i = 0; i < files.size() && i < type.size() && i < encoding.size(); ++i) {
    const std::string full = std::string(kinds[i].mime) + "; charset=" + kinds[i].charset;
    EXPECT_EQ(mime[i], files[i] + ": " + full);
    EXPECT_EQ(type[i], files[i] + ": " + kinds[i].mime);
    EXPECT_EQ(encoding[i], files[i] + ": " + kinds[i].charset);
    EXPECT_TRUE(kind_is(brief[i], "", kinds[i])) << brief[i];
    EXPECT_EQ(brief_mime[i], full);
    EXPECT_EQ(both[i], full);
  }
}

TEST(Classify, MimeOutputsOfAnErrorAreTheError) {
  const std::string missing = tree().path("no-such-file");
  for (const char *option : {"-i", "--mime-type", "--mime-encoding"}) {
    const Outcome got = classify({option, missing});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, missing + ": cannot open (No such file or directory)\n") << option;
  }
}

TEST(Classify, JsonObjectPerLine) {
  const std::string missing = tree().path("no-such-file");
  const Outcome got = classify({"--json", tree().path("image.png"), missing, tree().path("dir")});
  ASSERT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), 3u);
  const auto png = nlohmann::json::parse(out[0]);
  EXPECT_EQ(png, (nlohmann::json{
                     {"file", tree().path("image.png")}, {"name", image_png_kind}, {"mime", "image/png"}, {"charset", "binary"}}));
  const auto error = nlohmann::json::parse(out[1]);
  EXPECT_EQ(error.size(), 2u);
  EXPECT_EQ(error["file"], missing);
  EXPECT_NE(error["error"].get<std::string>().find("No such file or directory"), std::string::npos) << out[1];
  const auto dir = nlohmann::json::parse(out[2]);
  EXPECT_EQ(dir["name"], "directory");
  EXPECT_EQ(dir["mime"], "inode/directory");
  EXPECT_EQ(dir["charset"], "binary");
  // Field order as documented: file first.
  EXPECT_EQ(out[0].rfind("{\"file\":", 0), 0u) << out[0];
}

TEST(Classify, JsonEscapesAwkwardNames) {
  const std::string path = write_file("quote\"and\\back\tslash", "#!/bin/sh\n");
  const Outcome got = classify({"--json", path});
  ASSERT_EQ(got.status, 0) << got.err;
  const auto object = nlohmann::json::parse(got.out);
  EXPECT_EQ(object["file"], path);
  EXPECT_EQ(object["name"], shell_script);
  // The type stays the type alone; the charset is a field of its own.
  EXPECT_EQ(object["mime"], "text/x-shellscript");
  EXPECT_EQ(object["charset"], "us-ascii");
}

TEST(Classify, ControlBytesInNamesKeepToOneLine) {
  // A newline or a tab in a name is written as file(1) writes it, \ooo.
  const std::string path = write_file("two\nlines\tand\x7f.sh", "#!/bin/sh\n");
  const Outcome got = classify({path, tree().path("image.png")});
  ASSERT_EQ(got.status, 0) << got.err;
  const std::string shown = path.substr(0, path.size() - std::string("two\nlines\tand\x7f.sh").size()) +
                            "two\\012lines\\011and\\177.sh";
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{shown + ": " + std::string(shell_script),
                                                       tree().path("image.png") + ": " + image_png_kind}));
}

TEST(Classify, FollowingLinks) {
  const Outcome got = classify({"-L", tree().path("link"), tree().path("dangling")});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{tree().path("link") + ": " + image_png_kind,
                                                       tree().path("dangling") + ": broken symbolic link to nowhere"}));
}

TEST(Classify, DevicesAreDescribedNotRead) {
  // Reading /dev/zero would make it "data"; a character device is reported as such.
  const Outcome got = classify({"/dev/null", "/dev/zero"});
  ASSERT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "/dev/null: character special (1/3)");
  EXPECT_EQ(out[1], "/dev/zero: character special (1/5)");
  const Outcome mime = classify({"-i", "/dev/null"});
  EXPECT_EQ(mime.out, "/dev/null: inode/chardevice; charset=binary\n");
}

TEST(Classify, UnopenableFilesAreReportedAndTheRunGoesOn) {
  const std::string missing = tree().path("no-such-file");
  const std::string not_dir = tree().path("image.png") + "/inside";
  const std::string too_long = tree().path(std::string(300, 'x'));
  const Outcome got = classify({missing, not_dir, too_long, tree().path("tool")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                missing + ": cannot open (No such file or directory)",
                                not_dir + ": cannot open (Not a directory)",
                                too_long + ": cannot open (File name too long)",
                                tree().path("tool") + ": " + std::string(shell_script),
                            }));
}

TEST(Classify, PermissionDeniedIsReported) {
  // As root the program runs as nobody, for whom the modes below hold.
  const std::string locked = write_file("locked", "#!/bin/sh\n");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string closed = tree().path("closed");
  ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
  const std::string inside = write_file("closed/inside", "#!/bin/sh\n");
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  ASSERT_EQ(chmod(tree().root.c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree().path("tool").c_str(), 0644), 0);
  const Outcome got = classify({locked, inside, tree().path("tool")}, {.unprivileged = true});
  if (got.status == cannot_drop_privileges) GTEST_SKIP() << "cannot run the program as nobody";
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{locked + ": cannot open (Permission denied)",
                                                       inside + ": cannot open (Permission denied)",
                                                       tree().path("tool") + ": " + std::string(shell_script)}));
  chmod(closed.c_str(), 0755);  // so that the tree can be removed
}

// Files are reached from their directory, kept open while the names stay in
// it: every way of writing a path must still name the file the system would
// find, and a failure must carry the reason the whole path gets.
TEST(Classify, EveryWayOfWritingAPathNamesTheSameFile) {
  const std::string root = tree().root;
  const std::string deep = [] {
    std::string p;
    while (p.size() < 5000) p += "./";
    return p + "image.png";
  }();
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {"image.png", image_png_kind},
      {"./image.png", image_png_kind},
      {"dir/../image.png", image_png_kind},
      {"dir/nested.gz", "gzip compressed data"},
      {"dirlink/nested.gz", "gzip compressed data"},
      {"dir//nested.gz", "gzip compressed data"},
      {"dir/", "directory"},
      {"dirlink", "symbolic link to dir"},
      {"dirlink/", "directory"},  // a trailing slash goes through the link
      {"image.png/", "cannot open (Not a directory)"},
      {"image.png/inside", "cannot open (Not a directory)"},
      {"no-dir/nested.gz", "cannot open (No such file or directory)"},
      {"dir/no-file", "cannot open (No such file or directory)"},
      {"dir/nested.gz", "gzip compressed data"},  // after a failure in the same directory
      {"tool", shell_script},
      {root + "/dir/nested.gz", "gzip compressed data"},
      {"/", "directory"},
      {deep, "cannot open (File name too long)"},
      {"../" + root.substr(root.rfind('/') + 1) + "/tool", shell_script},
  };
  // Repeated so that several workers, each with its own open directory,
  // share the list.
  constexpr std::size_t rounds = 10;
  const std::size_t n = std::size(cases);
  std::vector<std::string> args;
  for (std::size_t i = 0; i < rounds * n; ++i) args.push_back(cases[i % n].path);
  for (const char *jobs : {"1", "3"}) {
    auto with_jobs = args;
    with_jobs.insert(with_jobs.begin(), {"-j", jobs});
    const Outcome got = classify(with_jobs, {.cwd = root});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto out = lines(got.out);
    ASSERT_EQ(out.size(), rounds * n) << got.out;
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i], cases[i % n].path + ": " + cases[i % n].says) << "-j " << jobs << ", line " << i;
  }
}

}  // namespace
}  // namespace cli_test
