// libfns_classify against fns-classify: for every flag and the command
// options it stands for, the library's text and JSON record are the lines
// the command writes for the same files; buffers and descriptors get the
// answers their files get; and the failures come back as statuses with
// messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fns_classify.h"
#include "tests/cli/run_program.h"
#include "tests/library/library_fixture.h"

namespace {

using library_test::Files;
using library_test::new_result;
using library_test::open_builtin;

struct FlagCase {
  const char *label;
  unsigned flags;
  std::vector<std::string> args;
  int bytes = 0;  // fns_options.bytes, given as --bytes among args
};

// Each row pairs library flags with the command options that must give the same answers. The label
// becomes part of the gtest name, so it has to be unique and made of letters, digits and
// underscores. A row that sets bytes must repeat the number among its args, as small_window does
// with 100, or the two sides would look at different amounts of data.
const FlagCase flag_cases[] = {
    {"plain", 0, {}},
    {"mime", FNS_MIME, {"-i"}},
    {"type_and_encoding", FNS_MIME_TYPE | FNS_MIME_ENCODING, {"--mime-type", "--mime-encoding"}},
    {"mime_type", FNS_MIME_TYPE, {"--mime-type"}},
    {"mime_encoding", FNS_MIME_ENCODING, {"--mime-encoding"}},
    {"every_kind", FNS_EVERY_KIND, {"-k"}},
    {"uncompress", FNS_UNCOMPRESS, {"-z"}},
    {"uncompress_mime", FNS_UNCOMPRESS | FNS_MIME, {"-z", "-i"}},
    {"uncompress_only", FNS_UNCOMPRESS_ONLY, {"-Z"}},
    {"uncompress_excluded", FNS_UNCOMPRESS | FNS_EXCLUDE_COMPRESS, {"-z", "-e", "compress"}},
    {"follow_links", FNS_FOLLOW_LINKS, {"-L"}},
    {"no_soft", FNS_EXCLUDE_SOFT, {"-e", "soft"}},
    {"no_text", FNS_EXCLUDE_TEXT | FNS_MIME, {"-e", "text", "-i"}},
    {"no_encoding", FNS_EXCLUDE_ENCODING | FNS_MIME, {"-e", "encoding", "-i"}},
    {"no_elf", FNS_EXCLUDE_ELF, {"-e", "elf"}},
    {"small_window", FNS_MIME, {"-i", "--bytes", "100"}, 100},
    {"special_files", FNS_SPECIAL_FILES, {"-s"}},
    {"preserve_atime", FNS_PRESERVE_ATIME | FNS_MIME_TYPE, {"-p", "--mime-type"}},
};

// Shown by its label (gtest would print the struct's bytes, padding and all).
void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.label; }

class SameAsCommand : public ::testing::TestWithParam<FlagCase> {};

// Runs the command once over the whole folder, then asks the library about one path at a time and
// compares line by line. Both sides read the same Files object, so they see the same bytes and the
// same folder name.
TEST_P(SameAsCommand, TextIsTheCommandsLineAfterTheName) {
  const FlagCase &c = GetParam();
  const Files files;
  std::vector<std::string> args = c.args;
  // The library's text carries no file name, so the command is told to leave it out too.
  args.push_back("-b");
  for (const auto &path : files.paths()) args.push_back(path);
  const cli_test::Outcome command = cli_test::classify(args);
  const std::vector<std::string> lines = cli_test::lines(command.out);
  // Lines are matched to paths by index alone. One line too many or too few would pair answers
  // with the wrong files, so the test stops here and shows the command's error output.
  ASSERT_EQ(lines.size(), files.paths().size()) << command.err;

  fns_options options;
  fns_options_init(&options);
  options.flags = c.flags;
  // open_builtin takes only flags, so the options are filled in by hand here to carry bytes as
  // well.
  options.bytes = c.bytes;
  fns_classifier *opened = nullptr;
  ASSERT_EQ(fns_classifier_open(&options, &opened, nullptr), FNS_OK);
  const library_test::Classifier classifier(opened);
  const auto result = new_result();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(files.paths()[i]);
    const fns_status status = fns_classify_path(classifier.get(), files.paths()[i].c_str(), result.get());
    // Only the path that does not exist gives an error status. The broken link and the device
    // still count as classified, and the text is compared in either case, so a failed call must
    // also leave the command's wording in the result.
    EXPECT_EQ(status, files.paths()[i].ends_with("/missing") ? FNS_ERROR_FILE : FNS_OK);
    EXPECT_EQ(fns_result_text(result.get()), lines[i]);
  }
}

TEST_P(SameAsCommand, JsonIsTheCommandsRecord) {
  const FlagCase &c = GetParam();
  // --json takes no other output: the case's other options stay.
  const unsigned flags = c.flags & ~unsigned{FNS_MIME | FNS_MIME_TYPE | FNS_MIME_ENCODING};
  const Files files;
  std::vector<std::string> args;
  // Drops the same outputs from the arguments as the mask above drops from the flags; the two
  // lists must stay in step. For small_window, "-i" goes while "--bytes" and "100" stay;
  // uncompress_mime is left with "-z" alone.
  for (const auto &arg : c.args)
    if (arg != "-i" && arg != "--mime-type" && arg != "--mime-encoding") args.push_back(arg);
  args.push_back("--json");
  for (const auto &path : files.paths()) args.push_back(path);
  const std::vector<std::string> lines = cli_test::lines(cli_test::classify(args).out);
  ASSERT_EQ(lines.size(), files.paths().size());

  // The record is expected both when only the encoding is asked for and when JSON is the chosen
  // output. The command's lines are worked out once and serve both rounds.
  for (const unsigned output : {FNS_ENCODING, FNS_JSON}) {
    fns_options options;
    fns_options_init(&options);
    options.flags = flags | output;
    options.bytes = c.bytes;
    fns_classifier *opened = nullptr;
    ASSERT_EQ(fns_classifier_open(&options, &opened, nullptr), FNS_OK);
    const library_test::Classifier classifier(opened);
    const auto result = new_result();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(files.paths()[i]);
      // The status is not looked at, since the missing path gives an error and its record is
      // compared all the same.
      fns_classify_path(classifier.get(), files.paths()[i].c_str(), result.get());
      EXPECT_EQ(fns_result_json(result.get()), lines[i]);
      // With JSON as the output, the text is the record itself; with FNS_ENCODING it is not, so
      // the check belongs to one round only.
      if (output == FNS_JSON) {
        EXPECT_EQ(fns_result_text(result.get()), lines[i]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, SameAsCommand, ::testing::ValuesIn(flag_cases),
                         [](const auto &param) { return std::string(param.param.label); });

// The description, MIME type and encoding of a file, one string.
std::string answers(const fns_result *result) {
  const auto shown = [](const char *s) { return s != nullptr ? std::string(s) : std::string("(null)"); };
  return shown(fns_result_description(result)) + " | " + shown(fns_result_mime_type(result)) + " | " +
         shown(fns_result_encoding(result)) + " | " + shown(fns_result_text(result));
}

// A buffer holding a file's bytes, and a descriptor open on it, are named as
// the file is (under the file's name), past the window too (the ELF
// program's details lie beyond its first block), with every flag.
TEST(LibraryInputs, BufferAndDescriptorAgreeWithThePath) {
  const Files files;
  for (const unsigned flags : {0u, unsigned{FNS_MIME}, unsigned{FNS_EVERY_KIND | FNS_ENCODING},
                               unsigned{FNS_UNCOMPRESS}, unsigned{FNS_EXCLUDE_ELF}}) {
    const auto classifier = open_builtin(flags);
    // Three results are kept side by side because each call fills the result it is given, and the
    // answers are compared after all three calls.
    const auto from_path = new_result(), from_buffer = new_result(), from_fd = new_result();
    for (const auto &file : files.regular()) {
      SCOPED_TRACE(file.path + " flags " + std::to_string(flags));
      ASSERT_EQ(fns_classify_path(classifier.get(), file.path.c_str(), from_path.get()), FNS_OK);
      // The size is passed explicitly because several files hold zero bytes, and the path goes
      // along as the name so that tests on the name apply to the buffer as they do to the file.
      ASSERT_EQ(fns_classify_buffer(classifier.get(), file.bytes.data(), file.bytes.size(), file.path.c_str(),
                                    from_buffer.get()),
                FNS_OK);
      // Opened afresh for each file and flag set, so reading starts at offset zero and covers the
      // same bytes as the path does.
      const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(fns_classify_descriptor(classifier.get(), fd, file.path.c_str(), from_fd.get()), FNS_OK);
      // F_GETFD returns the descriptor's flags, or -1 once it is closed. Equality with FD_CLOEXEC
      // therefore shows both that the call left it open and that the flag set at opening is
      // unchanged.
      EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "the descriptor stays open";
      close(fd);
      EXPECT_EQ(answers(from_buffer.get()), answers(from_path.get()));
      EXPECT_EQ(answers(from_fd.get()), answers(from_path.get()));
    }
  }
}

// Classifies the same seven bytes with and without a name. With "lib.c" the description must
// differ from "ASCII text"; without a name it must be exactly that, so the difference can come
// only from the name.
TEST(LibraryInputs, NamesAreTestedOnlyWhenGiven) {
  const auto classifier = open_builtin(0);
  const auto result = new_result();
  const std::string source = "int x;\n";
  ASSERT_EQ(fns_classify_buffer(classifier.get(), source.data(), source.size(), "lib.c", result.get()), FNS_OK);
  // Copied into a string because the next call fills the same result again.
  const std::string named = fns_result_description(result.get());
  ASSERT_EQ(fns_classify_buffer(classifier.get(), source.data(), source.size(), nullptr, result.get()), FNS_OK);
  EXPECT_STREQ(fns_result_description(result.get()), "ASCII text");
  EXPECT_NE(named, "ASCII text");
  // A null buffer is accepted when its size is zero and counts as empty input. NullsAreRefused
  // checks the other side, where null with a size of 1 is an argument error.
  ASSERT_EQ(fns_classify_buffer(classifier.get(), nullptr, 0, nullptr, result.get()), FNS_OK);
  EXPECT_STREQ(fns_result_description(result.get()), "empty");
  EXPECT_STREQ(fns_result_mime_type(result.get()), "inode/x-empty");
}

// A descriptor is read from where it stands, as the command reads its
// standard input, and is left after what was read.
TEST(LibraryInputs, DescriptorIsReadFromItsOffset) {
  const Files files;
  const auto classifier = open_builtin(0);
  const auto result = new_result();
  const std::string path = files.dir() + "/mixed";
  // Eight signature bytes followed by twelve of text, 20 in all. The length is given for the
  // signature so that exactly those eight are written, and the temporary stream closes before the
  // file is opened for reading.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "plain words\n";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Steps over the signature, so an answer of "ASCII text" shows that the bytes before the offset
  // played no part.
  ASSERT_EQ(lseek(fd, 8, SEEK_SET), 8);
  EXPECT_EQ(fns_classify_descriptor(classifier.get(), fd, nullptr, result.get()), FNS_OK);
  EXPECT_STREQ(fns_result_description(result.get()), "ASCII text");
  // Starting at 8 and reading the 12 bytes of text leaves the offset at 20, the end of the file.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 20);
  close(fd);
}

// One result is filled by two classifiers in turn, the first without flags and the second with
// FNS_ENCODING. The encoding and the JSON record are null at first and present afterwards, while
// the MIME type is there even without flags.
TEST(LibraryResults, EncodingAndJsonOnlyWhenWorkedOut) {
  const Files files;
  const std::string text = files.dir() + "/notes.txt";
  const auto plain = open_builtin(0);
  const auto result = new_result();
  ASSERT_EQ(fns_classify_path(plain.get(), text.c_str(), result.get()), FNS_OK);
  EXPECT_EQ(fns_result_encoding(result.get()), nullptr);
  EXPECT_EQ(fns_result_json(result.get()), nullptr);
  EXPECT_STREQ(fns_result_mime_type(result.get()), "text/plain");
  const auto encoding = open_builtin(FNS_ENCODING);
  ASSERT_EQ(fns_classify_path(encoding.get(), text.c_str(), result.get()), FNS_OK);
  EXPECT_STREQ(fns_result_encoding(result.get()), "us-ascii");
  // Asking for the encoding adds to the result but leaves the text as the plain description.
  EXPECT_STREQ(fns_result_text(result.get()), "ASCII text");
  EXPECT_NE(fns_result_json(result.get()), nullptr);
}

// Reuses one result through a chain of failures and successes, so the order matters: each success
// must also clear what the failure before it left behind.
TEST(LibraryResults, UnreadableFilesAndBrokenLinks) {
  const Files files;
  const auto classifier = open_builtin(FNS_ENCODING);
  const auto result = new_result();
  const std::string missing = files.dir() + "/missing", broken = files.dir() + "/broken";
  EXPECT_EQ(fns_classify_path(classifier.get(), missing.c_str(), result.get()), FNS_ERROR_FILE);
  // The reason for the failure stands in the description, while the MIME type and encoding are
  // null rather than empty.
  EXPECT_STREQ(fns_result_description(result.get()), "cannot open (No such file or directory)");
  EXPECT_EQ(fns_result_mime_type(result.get()), nullptr);
  EXPECT_EQ(fns_result_encoding(result.get()), nullptr);
  EXPECT_EQ(fns_result_unreadable(result.get()), 1);
  EXPECT_EQ(fns_result_errno(result.get()), ENOENT);
  // notes.txt is a regular file, so a path that goes through it fails with ENOTDIR instead of
  // ENOENT. This shows that the error number is the one from this call, not the last one.
  const std::string not_a_folder = files.dir() + "/notes.txt/inside";
  EXPECT_EQ(fns_classify_path(classifier.get(), not_a_folder.c_str(), result.get()), FNS_ERROR_FILE);
  EXPECT_EQ(fns_result_errno(result.get()), ENOTDIR);
  // A broken link is classified as a link, so the status is FNS_OK and the error number returns to
  // 0, yet it is still marked unreadable.
  EXPECT_EQ(fns_classify_path(classifier.get(), broken.c_str(), result.get()), FNS_OK);
  EXPECT_EQ(fns_result_errno(result.get()), 0);
  EXPECT_EQ(fns_result_unreadable(result.get()), 1);
  EXPECT_STREQ(fns_result_mime_type(result.get()), "inode/symlink");
  EXPECT_EQ(fns_classify_path(classifier.get(), files.dir().c_str(), result.get()), FNS_OK);
  // The mark left by the broken link must be gone again.
  EXPECT_EQ(fns_result_unreadable(result.get()), 0);
  EXPECT_STREQ(fns_result_description(result.get()), "directory");
}

// Before the first classification the getters give null, and they accept a null result as well,
// giving null or 0.
TEST(LibraryResults, AFreshResultHoldsNothing) {
  const auto result = new_result();
  EXPECT_EQ(fns_result_description(result.get()), nullptr);
  EXPECT_EQ(fns_result_text(result.get()), nullptr);
  EXPECT_EQ(fns_result_mime_type(nullptr), nullptr);
  EXPECT_EQ(fns_result_unreadable(nullptr), 0);
}

// Opening fails with a status, and a message where there is more to say.
struct OpenCase {
  const char *label;
  fns_database database;
  std::string database_text;  // written to a file whose path is given, when not empty
  unsigned flags;
  fns_status status;
  std::string message_part;
};

void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.label; }

class OpenFailures : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailures, StatusAndMessage) {
  const OpenCase &c = GetParam();
  const Files files;
  const std::string path = files.dir() + "/types.toml";
  fns_options options;
  fns_options_init(&options);
  options.database = c.database;
  options.flags = c.flags;
  // The path is set in one of three ways: database text is written to a file and its path given; a
  // file or directory database without text gets a path that does not exist; a built-in database
  // keeps the path that fns_options_init left.
  if (!c.database_text.empty()) {
    std::ofstream(path) << c.database_text;
    options.path = path.c_str();
  } else if (c.database == FNS_DATABASE_FILE || c.database == FNS_DATABASE_MIME_INFO_DIR) {
    options.path = "/nonexistent/types";
  }
  // Starts as a non-null value so that the null check after the call proves the failed open wrote
  // to it. The pointer is only compared and must never be used as a classifier.
  fns_classifier *classifier = reinterpret_cast<fns_classifier *>(&options);
  char *message = nullptr;
  EXPECT_EQ(fns_classifier_open(&options, &classifier, &message), c.status);
  EXPECT_EQ(classifier, nullptr);
  // Stops the test here, since the next line builds a std::string from the message and null would
  // be undefined.
  ASSERT_NE(message, nullptr);
  EXPECT_NE(std::string(message).find(c.message_part), std::string::npos) << message;
  fns_free(message);
}

// Top-level start of a TOML database, used by refused_entry. It has to come before the first
// [[entry]], because TOML assigns any key after a table header to that table.
const char attributes[] =
    "attributes = [\"FNS_FILENAME\", \"FNS_MAGIC_OFFSET\", \"FNS_MAGIC_TYPE\", \"FNS_MAGIC_MASK\", "
    "\"FNS_MAGIC_MATCH\"]\n";

// The last field of each case is a fragment the message must contain, chosen to point at the
// cause: the offending path, the file written by the test, or the rejected type "quad". The XML
// case is written under the same types.toml name as the TOML ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailures,
    ::testing::Values(
        OpenCase{"unknown_flag", FNS_DATABASE_BUILTIN, "", 0x80000000u, FNS_ERROR_ARGUMENT, "flags"},
        OpenCase{"json_and_mime", FNS_DATABASE_BUILTIN, "", FNS_JSON | FNS_MIME, FNS_ERROR_ARGUMENT, "exclude"},
        OpenCase{"no_path", FNS_DATABASE_FILE, "", 0, FNS_ERROR_DATABASE, "/nonexistent/types: cannot read"},
        OpenCase{"no_directory", FNS_DATABASE_MIME_INFO_DIR, "", 0, FNS_ERROR_DATABASE, "/nonexistent/types"},
        OpenCase{"bad_toml", FNS_DATABASE_FILE, "attributes = [\n[[entry]\n", 0, FNS_ERROR_DATABASE,
                 "types.toml:"},
        OpenCase{"refused_entry", FNS_DATABASE_FILE,
                 std::string(attributes) +
                     "[[entry]]\nname = \"odd\"\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'quad'\n"
                     "FNS_MAGIC_MATCH = '1'\n",
                 0, FNS_ERROR_DATABASE, "quad"},
        OpenCase{"bad_xml", FNS_DATABASE_FILE, "<?xml version=\"1.0\"?>\n<mime-info>\n<mime-type", 0,
                 FNS_ERROR_DATABASE, "types.toml"}),
    [](const auto &param) { return std::string(param.param.label); });

// Each call leaves out or spoils an argument and expects an argument error. The checks are
// non-fatal, so one failure does not hide the others.
TEST(LibraryArguments, NullsAreRefused) {
  EXPECT_EQ(fns_classifier_open(nullptr, nullptr, nullptr), FNS_ERROR_ARGUMENT);
  EXPECT_EQ(fns_result_new(nullptr), FNS_ERROR_ARGUMENT);
  const auto classifier = open_builtin(0);
  const auto result = new_result();
  EXPECT_EQ(fns_classify_path(classifier.get(), nullptr, result.get()), FNS_ERROR_ARGUMENT);
  EXPECT_EQ(fns_classify_path(nullptr, "/", result.get()), FNS_ERROR_ARGUMENT);
  EXPECT_EQ(fns_classify_path(classifier.get(), "/", nullptr), FNS_ERROR_ARGUMENT);
  EXPECT_EQ(fns_classify_buffer(classifier.get(), nullptr, 1, nullptr, result.get()), FNS_ERROR_ARGUMENT);
  // A negative descriptor is an argument error, not the file error that a missing path gives.
  EXPECT_EQ(fns_classify_descriptor(classifier.get(), -1, nullptr, result.get()), FNS_ERROR_ARGUMENT);
  EXPECT_STREQ(fns_status_message(FNS_ERROR_NO_MEMORY), "out of memory");
  // The releasing functions return nothing to check; the test passes if they come back from null
  // without harm.
  fns_classifier_close(nullptr);
  fns_result_free(nullptr);
  fns_free(nullptr);
}

// A null options pointer is the built-in database with no flags.
TEST(LibraryDatabases, DefaultsAndChoices) {
  fns_classifier *opened = nullptr;
  ASSERT_EQ(fns_classifier_open(nullptr, &opened, nullptr), FNS_OK);
  // The wrapper takes ownership here, before a later open writes another classifier into the same
  // variable.
  const library_test::Classifier builtin(opened);
  const auto result = new_result();
  // The length is needed because the literal holds zero bytes; without it the string would end
  // after the eight-byte signature.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29);
  ASSERT_EQ(fns_classify_buffer(builtin.get(), png.data(), png.size(), nullptr, result.get()), FNS_OK);
  EXPECT_STREQ(fns_result_mime_type(result.get()), "image/png");

  // A directory of shared-mime-info packages, and the command's --db on the
  // same file give the same answers.
  const std::string packages = FNS_HOST_TEST_DATA "/xdg/system/mime/packages";
  fns_options options;
  fns_options_init(&options);
  options.database = FNS_DATABASE_MIME_INFO_DIR;
  options.path = packages.c_str();
  char *message = nullptr;
  ASSERT_EQ(fns_classifier_open(&options, &opened, &message), FNS_OK) << message;
  const library_test::Classifier from_dir(opened);
  // The options are reused, so only the kind of database and the path change. The path is a bare
  // pointer into a named string, which must stay alive through the open.
  options.database = FNS_DATABASE_FILE;
  const std::string one = packages + "/fns-test.xml";
  options.path = one.c_str();
  ASSERT_EQ(fns_classifier_open(&options, &opened, &message), FNS_OK) << message;
  const library_test::Classifier from_file(opened);
  const Files files;
  for (const auto &path : files.paths()) {
    const std::vector<std::string> line =
        cli_test::lines(cli_test::classify({"--db", one, "-b", path}).out);
    ASSERT_EQ(line.size(), 1u);
    // Statuses are left unchecked in this loop, since the paths include one that does not exist;
    // its text is still compared.
    fns_classify_path(from_file.get(), path.c_str(), result.get());
    EXPECT_EQ(fns_result_text(result.get()), line[0]) << path;
    // The directory's answer is checked only for being there; the comparison with the command's
    // line uses the single-file database.
    fns_classify_path(from_dir.get(), path.c_str(), result.get());
    EXPECT_NE(fns_result_text(result.get()), nullptr);
  }
  // The system's, found as the command finds it, under the same environment.
  options.database = FNS_DATABASE_SYSTEM_MIME_INFO;
  // Clears the path left from the single-file open, which would otherwise still be in the options.
  options.path = nullptr;
  const fns_status system = fns_classifier_open(&options, &opened, &message);
  const cli_test::Outcome command = cli_test::classify({"--mime-info", "-b", "/etc/passwd"});
  // Whether the system has a usable database depends on the machine, so the command's exit status
  // decides what to expect. If the command fails, the library must fail with a database error and
  // the test ends there.
  if (command.status != 0) {
    EXPECT_EQ(system, FNS_ERROR_DATABASE);
    fns_free(message);
    return;
  }
  ASSERT_EQ(system, FNS_OK) << message;
  const library_test::Classifier from_system(opened);
  fns_classify_path(from_system.get(), "/etc/passwd", result.get());
  // The library's text has no line end, so one is added to match the command's whole output for a
  // single file.
  EXPECT_EQ(fns_result_text(result.get()) + std::string("\n"), command.out);
}

}  // namespace
