// The options that choose the files, the database, the sample and the workers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const auto &n : names) text += n + "\n";
  return text;
}

TEST(FileLists, FromAFileAndFromStandardInputAfterTheArguments) {
  const std::string list = write_file("list.txt", joined({tree().path("notes.gz"), "", tree().path("dir")}));
  const Outcome got = classify({"-b", tree().path("image.png"), "-f", list, "-f", "-"},
                               {.input = tree().path("tool") + "\n" + tree().path("empty") + "\n"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Empty lines name no file.
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{image_png_kind, notes_gz_kind, "directory",
                                                       shell_script, "empty"}));
}

TEST(FileLists, ALastNameWithoutANewlineAndManyNamesAreAllRead) {
  // More names than one read of the list holds, the last without its newline.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    text += tree().path(i % 2 ? "tool" : "image.png") + "\n";
    expected.push_back(i % 2 ? shell_script : image_png_kind);
  }
  text += tree().path("dir");
  expected.push_back("directory");
  const std::string list = write_file("unterminated.txt", text);
  const Outcome from_file = classify({"-b", "-f", list});
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(lines(from_file.out), expected);
  const Outcome from_input = classify({"-b", "-f", "-"}, {.input = text});
  EXPECT_EQ(lines(from_input.out), expected);
}

// As with file(1), -f takes one LIST, read where it stands among the FILEs:
// a FILE after it is a file, not another list.
TEST(FileLists, EachListIsReadWhereItStands) {
  const std::string first = write_file("first-list", tree().path("tool") + "\n");
  const std::string second = write_file("second-list", tree().path("empty") + "\n" + tree().path("dir") + "\n");
  const std::string png = tree().path("image.png"), tar = tree().path("bundle.tar");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> kinds;
  } cases[] = {
      {{"-f", first, png}, {shell_script, image_png_kind}},
      {{png, "-f", first, tar}, {image_png_kind, shell_script, "POSIX tar archive"}},
      {{"-f", first, png, "-f", second, tar}, {shell_script, image_png_kind, "empty", "directory", "POSIX tar archive"}},
      {{"-f", second, "-f", first}, {"empty", "directory", shell_script}},
      {{png, tar, "--files-from", first}, {image_png_kind, "POSIX tar archive", shell_script}},
      {{"--files-from=" + first, png}, {shell_script, image_png_kind}},
      {{"-f" + first, png}, {shell_script, image_png_kind}},
      {{"-f", first, "--", "-f"}, {shell_script, "cannot open (No such file or directory)"}},
  };
  for (const auto &c : cases) {
    const Outcome got = classify(c.args, {.cwd = tree().root});
    EXPECT_EQ(got.status, 0) << testing::PrintToString(c.args) << got.err;
    std::vector<std::string> expected;
    for (const auto &kind : c.kinds) expected.push_back(kind);
    std::vector<std::string> shown = lines(got.out);
    for (auto &line : shown) line = line.substr(line.find(": ") + 2);
    EXPECT_EQ(shown, expected) << testing::PrintToString(c.args);
  }
  // A list of names is never a list of lists: its names are files.
  const std::string of_lists = write_file("list-of-lists", first + "\n");
  EXPECT_EQ(classify({"-b", "-f", of_lists}).out, "ASCII text\n");
}

TEST(FileLists, AnUnreadableListIsTrouble) {
  const Outcome got = classify({"-f", tree().path("no-such-list")});
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "");
  EXPECT_NE(got.err.find("no-such-list"), std::string::npos) << got.err;
}

TEST(Jobs, OutputOrderDoesNotDependOnTheWorkers) {
  // Many more names than one batch of work, mixing kinds and failures.
  const char *names[] = {"image.png", "prog", "missing", "dir", "tool", "bundle.tar", "empty", "blob", "link"};
  std::vector<std::string> files;
  for (int i = 0; i < 700; ++i) files.push_back(tree().path(names[i % 9]) + (i % 50 == 7 ? "-gone" : ""));
  const std::string list = write_file("many.txt", joined(files));
  const Outcome one = classify({"-f", list, "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const auto expected = lines(one.out);
  ASSERT_EQ(expected.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(expected[i].rfind(files[i] + ": ", 0), 0u) << i;
  for (const char *jobs : {"2", "3", "16"}) {
    const Outcome many = classify({"-f", list, "--jobs", jobs});
    EXPECT_EQ(many.status, 0) << jobs;
    EXPECT_EQ(many.out, one.out) << "-j " << jobs;
    // The workers sharing the process's descriptor table, as where the
    // system refuses them tables of their own.
    const Outcome shared = classify({"-f", list, "--jobs", jobs}, {.environment = {{"FNS_SHARED_DESCRIPTORS", "1"}}});
    EXPECT_EQ(shared.status, 0) << jobs;
    EXPECT_EQ(shared.out, one.out) << "-j " << jobs << ", one table";
  }
  const Outcome default_workers = classify({"-f", list});
  EXPECT_EQ(default_workers.out, one.out);
}

TEST(Jobs, ALowLimitOnOpenDescriptorsIsKept) {
  // The descriptors of files looked at are closed a batch at a time: each
  // worker holds only as many as a low limit leaves room for, counting the
  // workers that share a table, so that no open fails for them.
  const char *names[] = {"image.png", "prog", "bundle.tar", "blob", "tool", "notes.gz"};
  std::vector<std::string> files;
  for (int i = 0; i < 1100; ++i) files.push_back(tree().path(names[i % 6]));
  const std::string list = write_file("many-open.txt", joined(files));
  const Outcome list_unlimited = classify({"-f", list, "-j", "1"});
  ASSERT_EQ(list_unlimited.status, 0) << list_unlimited.err;
  const Outcome tree_unlimited = classify({"-r", tree().root, "-j", "1"});
  ASSERT_EQ(tree_unlimited.status, 0) << tree_unlimited.err;
  struct Case {
    unsigned long limit;
    const char *jobs;
    bool shared_table;
    bool walk;  // -r over the tree instead of the list
  };
  const Case cases[] = {{40, "1", false, false}, {128, "16", true, false}, {128, "16", false, false},
                        {40, "1", false, true},  {64, "4", true, true}};
  for (const Case &c : cases) {
    RunOptions how{.open_files = c.limit};
    if (c.shared_table) how.environment = {{"FNS_SHARED_DESCRIPTORS", "1"}};
    const Outcome got = c.walk ? classify({"-r", tree().root, "-j", c.jobs}, how) : classify({"-f", list, "-j", c.jobs}, how);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a sum of strings here.
    std::string which = c.walk ? "-r" : "-f";
    which.append(", limit ").append(std::to_string(c.limit)).append(", -j ").append(c.jobs);
    if (c.shared_table) which.append(", one table");
    EXPECT_EQ(got.status, 0) << which << ": " << got.err;
    EXPECT_EQ(got.err, "") << which;
    EXPECT_EQ(got.out, c.walk ? tree_unlimited.out : list_unlimited.out) << which;
  }
}

TEST(SampleSize, BytesLimitsWhatTheMagicTestSees) {
  // The tar magic lies at offset 257.
  const std::string tar = tree().path("bundle.tar");
  EXPECT_EQ(classify({"-b", tar}).out, "POSIX tar archive\n");
  EXPECT_EQ(classify({"-b", "--bytes", "262", tar}).out, "POSIX tar archive\n");
  EXPECT_EQ(classify({"-b", "--bytes", "261", tar}).out, "data\n");
  // No sample at all: a file with bytes is not taken for an empty one.
  EXPECT_EQ(classify({"-b", "--bytes", "0", tar, tree().path("empty")}).out, "data\nempty\n");
}

// ASan and TSan both reserve shadow memory far beyond the limit below.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FNS_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FNS_SHADOW_SANITIZER 1
#endif
#endif

TEST(SampleSize, ALargeSampleCostsOnlyWhatTheFilesHold) {
#ifdef FNS_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit allows";
#endif
  // Several workers, each asked for a sample of 1 GiB, in an address space
  // of 768 MiB: only room for what the small files hold can be taken.
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) files.push_back(tree().path(i % 2 ? "image.png" : "bundle.tar"));
  const std::string list = write_file("big-sample.txt", joined(files));
  const Outcome got = classify({"-b", "--bytes", "1073741824", "-j", "4", "-f", list}, {.address_space = 768ul << 20});
  ASSERT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), files.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 2 ? image_png_kind : "POSIX tar archive") << i;
}

TEST(SampleSize, AFileThatReportsNoSizeIsReadUpToTheSampleSize) {
  // /proc/self/cmdline has size 0 but holds the program's arguments, which
  // the test chooses: a mark placed within the first block (the arguments
  // are separated by zero bytes, so nothing past it is read), seen with a
  // sample that just reaches its end and missed with one byte less. Both
  // sample sizes are written with four digits, so the mark stays where it is.
  const std::string db = tree().path("cmdline.toml");
  const std::string filler(2000, 'x');
  std::vector<std::string> args = {"--db", db, "--bytes", "nnnn", "-b", "/proc/self/cmdline", filler + "MARK"};
  std::size_t offset = std::string(FNS_CLASSIFY).size() + 1;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) offset += args[i].size() + 1;
  offset += filler.size();
  ASSERT_LT(offset + 4, 4096u);
  ASSERT_EQ(std::to_string(offset + 3).size(), 4u);
  ASSERT_EQ(std::to_string(offset + 4).size(), 4u);
  write_file("cmdline.toml", "attributes = ['FNS_MAGIC_OFFSET', 'FNS_MAGIC_TYPE', 'FNS_MAGIC_MATCH']\n"
                             "[[entry]]\nname = 'marked'\nFNS_MAGIC_OFFSET = '" + std::to_string(offset) +
                                 "'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'MARK'\n");
  args[3] = std::to_string(offset + 4);
  const Outcome got = classify(args);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{"marked", "cannot open (File name too long)"}));
  args[3] = std::to_string(offset + 3);
  EXPECT_EQ(lines(classify(args).out).at(0), "data");
}

TEST(SampleSize, TextFromAPipeIsReadOnPastTheFirstBlock) {
  // A pipe has no size either: text is read on, in pieces, up to the
  // window; a mark past the first 64 KiB is seen with a window that just
  // reaches its end and missed with one byte less.
  const std::string db = write_file("piped.toml",
                                    "attributes = ['FNS_MAGIC_OFFSET', 'FNS_MAGIC_TYPE', 'FNS_MAGIC_MATCH']\n"
                                    "[[entry]]\nname = 'marked'\nFNS_MAGIC_OFFSET = '70000'\n"
                                    "FNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'MARK'\n");
  const std::string text = write_file("piped.txt", std::string(70000, 'x') + "MARK\n");
  const auto piped = [&](const char *bytes) {
    return run("/bin/sh", {"-c", "cat \"$0\" | \"$1\" --db \"$2\" --bytes $3 -b -", text, FNS_CLASSIFY, db, bytes});
  };
  EXPECT_EQ(piped("70004").out, "marked\n");
  EXPECT_EQ(piped("70003").out, "data\n");
}

TEST(Database, AnotherDatabaseReplacesTheBuiltInOne) {
  const std::string db = tree().path("kinds.toml");
  const Outcome got = classify({"--db", db, tree().path("image.png"), tree().path("notes.gz"), tree().path("prog"),
                                tree().path("empty")});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                tree().path("image.png") + ": PNG named png",
                                tree().path("notes.gz") + ": gzip",
                                tree().path("prog") + ": anything",
                                tree().path("empty") + ": empty",
                            }));
  const Outcome mime = classify({"--db", db, "-b", "--mime-type", tree().path("image.png"), tree().path("prog")});
  // An entry without a MIME type reports the generic one.
  EXPECT_EQ(mime.out, "image/x-named-png\napplication/octet-stream\n");
  // The charset comes from the content, whatever entry names the file.
  const Outcome charset = classify({"--db", db, "-b", "-i", tree().path("prog"), tree().path("blob")});
  EXPECT_EQ(charset.out, "application/octet-stream; charset=binary\napplication/octet-stream; charset=us-ascii\n");
}

TEST(Database, WithoutACatchAllUnknownFilesAreData) {
  const std::string db = write_file("no-catch-all.toml", "attributes = ['FNS_FILENAME']\n"
                                                         "[[entry]]\nname = 'C'\nFNS_FILENAME = '*.c'\n");
  const Outcome got = classify({"--db", db, "-b", tree().path("blob"), tree().path("empty"), tree().path("empty.c")});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "data\nempty\nC\n");
}

TEST(Database, AnErrorStopsBeforeAnyFileIsRead) {
  const std::string db = write_file("broken.toml", "attributes = ['FNS_FILENAME']\n[[entry]]\nname = 'a'\n"
                                                   "[[entry]]\nname = 'a'\n");
  // Were the list read, opening the FIFO would block until the alarm.
  const Outcome got = classify({"--db", db, "-f", tree().path("fifo"), tree().path("image.png")});
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "fns-classify: " + db + ":5:8: duplicate entry name 'a'\n");
}

TEST(Database, TheBuiltInDatabaseCanBePrintedAndReadBack) {
  const Outcome printed = classify({"--print-db"});
  ASSERT_EQ(printed.status, 0);
  const std::string copy = write_file("copy.toml", printed.out);
  const auto files = std::vector<std::string>{tree().path("image.png"), tree().path("prog"), tree().path("tool")};
  auto with_copy = files;
  with_copy.insert(with_copy.begin(), {"--db", copy});
  EXPECT_EQ(classify(with_copy).out, classify(files).out);
}

// A copy of the program in a tree of its own, with or without the module.
struct Layout {
  std::string program;
  Layout(const std::string &name, const std::string &module_dir) {
    const fs::path root = tree().path(name);
    fs::create_directories(root / "bin");
    program = (root / "bin" / "fns-classify").string();
    fs::copy_file(FNS_CLASSIFY, program, fs::copy_options::overwrite_existing);
    if (!module_dir.empty()) {
      fs::create_directories(root / module_dir);
      fs::copy_file(FNS_MODULE_PATH, root / module_dir / "fns_mgr.so", fs::copy_options::overwrite_existing);
    }
  }
};

TEST(ModuleLookup, BesideTheProgramThenLibFnsMgrThenNowhere) {
  const std::string png = tree().path("image.png");
  const Layout beside("beside", "bin");
  EXPECT_EQ(run(beside.program, {"-b", png}).out, std::string(image_png_kind) + "\n");
  const Layout installed("installed", "lib/fns_mgr");
  EXPECT_EQ(run(installed.program, {"-b", png}).out, std::string(image_png_kind) + "\n");

  const Layout bare("bare", "");
  const Outcome lost = run(bare.program, {"-b", png});
  EXPECT_EQ(lost.status, 2);
  EXPECT_EQ(lost.out, "");
  EXPECT_NE(lost.err.find("fns_mgr.so not found"), std::string::npos) << lost.err;
  EXPECT_NE(lost.err.find("/lib/fns_mgr/fns_mgr.so"), std::string::npos) << lost.err;
  const Outcome told = run(bare.program, {"--module", FNS_MODULE_PATH, "-b", png});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(told.out, std::string(image_png_kind) + "\n");
}

TEST(ModuleLookup, ABareFileNameIsTheModuleInTheCurrentDirectory) {
  // Not a library to look for in the system's library paths.
  const Layout here("module-here", "lib");
  const std::string dir = tree().path("module-here/lib");
  const Outcome got = run(here.program, {"--module", "fns_mgr.so", "-b", tree().path("image.png")}, {.cwd = dir});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, std::string(image_png_kind) + "\n");
  const Outcome elsewhere = run(here.program, {"--module", "fns_mgr.so", tree().path("image.png")}, {.cwd = tree().root});
  EXPECT_EQ(elsewhere.status, 2);
  EXPECT_NE(elsewhere.err.find("./fns_mgr.so"), std::string::npos) << elsewhere.err;
}

TEST(ModuleLookup, AModuleThatCannotBeLoadedIsTrouble) {
  const std::string junk = write_file("junk.so", "not a shared object");
  for (const std::string &module : {junk, tree().path("no-such.so")}) {
    const Outcome got = classify({"--module", module, tree().path("image.png")});
    EXPECT_EQ(got.status, 2) << module;
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("cannot load the module"), std::string::npos) << got.err;
  }
}

}  // namespace
}  // namespace cli_test
