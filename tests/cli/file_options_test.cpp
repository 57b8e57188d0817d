// The options of file(1) that scripts use, each against what file(1) does
// with it (written down here from its behaviour, never by running it).
#include <archive.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "tests/cli/compressed_data.h"
#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

const std::string script = "#!/bin/sh\necho hello\n";
// What the built-in database calls it: the script's kind and its text's.
const std::string shell = "POSIX shell script, ASCII text executable";
const std::string png_bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &files) {
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// file -z: "KIND (COMPRESSED KIND)", for each format it looks inside; the
// compressed kind is what the database calls the file (its own name for a
// format the database does not know).
TEST(Uncompress, EachFormatShowsWhatItHoldsThenWhatItIs) {
  const struct {
    int filter;
    const char *suffix;
    const char *outer;
  } formats[] = {
      {ARCHIVE_FILTER_GZIP, "gz", "gzip compressed data, from Unix, original size modulo 2^32 21"},
      {ARCHIVE_FILTER_BZIP2, "bz2", "bzip2 compressed data, block size = 900k"},
      {ARCHIVE_FILTER_XZ, "xz", "XZ compressed data, checksum CRC64"},
      {ARCHIVE_FILTER_LZMA, "lzma", "LZMA compressed data, streamed"},
      {ARCHIVE_FILTER_ZSTD, "zst", "Zstandard compressed data (v0.8+), Dictionary ID: None"},
      {ARCHIVE_FILTER_COMPRESS, "Z", "compress'd data"},
  };
  for (const auto &f : formats) {
    const std::string path = write_file(std::string("packed.") + f.suffix, compressed(script, f.filter));
    const Outcome plain = classify({"-b", path});
    const Outcome z = classify({"-b", "-z", path});
    const Outcome only = classify({"-b", "-Z", path});
    ASSERT_EQ(z.status, 0) << f.suffix << z.err;
    EXPECT_EQ(z.out, shell + " (" + f.outer + ")\n") << f.suffix;
    EXPECT_EQ(only.out, shell + "\n") << f.suffix;
    // Without -z the compressed file is named as it is.
    EXPECT_NE(plain.out, z.out) << f.suffix;
    EXPECT_EQ(classify({"-b", "--uncompress", path}).out, z.out);
    EXPECT_EQ(classify({"-b", "--uncompress-noreport", path}).out, only.out);
  }
}

TEST(Uncompress, MimeJsonAndStandardInput) {
  const std::string packed = compressed(script, ARCHIVE_FILTER_GZIP);
  const std::string path = write_file("mime.gz", packed);
  // file -zi: "INNER-MIME compressed-encoding=OUTER-MIME", each with its
  // charset; -Zi the inner alone; --mime-type and --mime-encoding give the
  // inner's alone, with no compressed encoding after them.
  EXPECT_EQ(classify({"-b", "-z", "-i", path}).out,
            "text/x-shellscript; charset=us-ascii compressed-encoding=application/gzip; charset=binary\n");
  EXPECT_EQ(classify({"-b", "-Z", "-i", path}).out, "text/x-shellscript; charset=us-ascii\n");
  EXPECT_EQ(classify({"-b", "-z", "--mime-type", path}).out, "text/x-shellscript\n");
  EXPECT_EQ(classify({"-b", "-z", "--mime-encoding", path}).out, "us-ascii\n");
  const auto object = nlohmann::json::parse(classify({"--json", "-z", path}).out);
  EXPECT_EQ(object, (nlohmann::json{{"file", path},
                                    {"name", shell},
                                    {"mime", "text/x-shellscript"},
                                    {"charset", "us-ascii"},
                                    {"compressed",
                                     {{"name", "gzip compressed data, from Unix, original size modulo 2^32 21"},
                                      {"mime", "application/gzip"},
                                      {"charset", "binary"}}}}));
  EXPECT_FALSE(nlohmann::json::parse(classify({"--json", "-Z", path}).out).contains("compressed"));
  // From standard input, which has no name and cannot be read twice.
  const Outcome in = classify({"-z", "-"}, {.input = packed});
  EXPECT_EQ(in.out, "/dev/stdin: " + shell + " (gzip compressed data, from Unix, original size modulo 2^32 21)\n")
      << in.err;
}

TEST(Uncompress, TheNameIsTestedWithoutItsCompressionSuffix) {
  // The built-in database knows C sources by their name, when they are text.
  const std::string c = write_file("source.c.gz", compressed("int main(void) { return 0; }\n", ARCHIVE_FILTER_GZIP));
  EXPECT_EQ(classify({"-b", "-z", c}).out,
            "C source, ASCII text (gzip compressed data, from Unix, original size modulo 2^32 29)\n");
  // A .tgz is tested as a .tar: the tar entry still wants its magic (zero
  // bytes, which are no text either).
  const std::string tgz = write_file("bundle.tgz", compressed(std::string(600, '\0'), ARCHIVE_FILTER_GZIP));
  EXPECT_EQ(classify({"-b", "-z", tgz}).out,
            "data (gzip compressed data, from Unix, original size modulo 2^32 600)\n");
}

TEST(Uncompress, DataPastTheSampleAndBrokenStreams) {
  // Incompressible bytes after a PNG signature: the compressed stream is far
  // longer than the sample, and bzip2 yields nothing before a whole block.
  std::string noise = png_bytes;
  std::mt19937 random(12);
  for (int i = 0; i < 200000; ++i) noise += static_cast<char>(random());
  const std::string big = compressed(noise, ARCHIVE_FILTER_BZIP2);
  ASSERT_GT(big.size(), 100000u);
  const std::string path = write_file("big.bz2", big);
  // The header's values are noise, shown as the database reads them.
  const std::string inside = classify({"-b", "-z", path}).out;
  EXPECT_EQ(inside.rfind("PNG image data, ", 0), 0u) << inside;
  EXPECT_TRUE(inside.ends_with(" (bzip2 compressed data, block size = 900k)\n")) << inside;

  // file -z names data that cannot be uncompressed as they are.
  const std::string gz = compressed(script, ARCHIVE_FILTER_GZIP);
  const std::string cut = write_file("cut.gz", gz.substr(0, 4));
  // (Binary bytes after the signature, as every bzip2 stream has.)
  const std::string junk = write_file("junk.bz2", std::string("BZh91AY&SY\x01\x9c\xff this is no bzip2 block"));
  EXPECT_EQ(classify({"-b", "-z", cut, junk}).out, "gzip compressed data\nbzip2 compressed data, block size = 900k\n");
  // A stream that holds nothing holds an empty file.
  const std::string nothing = write_file("nothing.gz", compressed("", ARCHIVE_FILTER_GZIP));
  EXPECT_EQ(classify({"-b", "-z", nothing}).out, "empty (gzip compressed data, from Unix, original size modulo 2^32 0)\n");
  // Files that are not compressed are named as without -z.
  const auto plain = std::vector<std::string>{tree().path("image.png"), tree().path("tool"), tree().path("dir")};
  EXPECT_EQ(classify(with({"-z"}, plain)).out, classify(plain).out);
}

// file -z looks inside one layer: data compressed twice or more show as the
// compressed data they hold, whichever way they are given.
TEST(Uncompress, OneLayerOnly) {
  const struct {
    int filter;
    const char *outer;
  } formats[] = {
      {ARCHIVE_FILTER_GZIP, "gzip compressed data"},
      {ARCHIVE_FILTER_BZIP2, "bzip2 compressed data, block size = 900k"},
      {ARCHIVE_FILTER_XZ, "XZ compressed data, checksum CRC64"},
      {ARCHIVE_FILTER_ZSTD, "Zstandard compressed data (v0.8+), Dictionary ID: None"},
  };
  for (const auto &f : formats) {
    const std::string once = compressed(script, f.filter);
    const std::string twice = compressed(once, f.filter);
    const std::string thrice = compressed(twice, f.filter);
    // Each file, and what its one layer holds.
    for (const auto &[data, held] : {std::pair{twice, once}, std::pair{thrice, twice}}) {
      // gzip says what its header holds: inside, the system alone (the size
      // lies at an end not known); the file, its size as well.
      const bool gzip = f.filter == ARCHIVE_FILTER_GZIP;
      const std::string inner = f.outer + std::string(gzip ? ", from Unix" : "");
      const std::string outer = gzip ? inner + ", original size modulo 2^32 " + std::to_string(held.size()) : inner;
      const std::string path = write_file("layers", data);
      EXPECT_EQ(classify({"-b", "-z", path}).out, inner + " (" + outer + ")\n") << outer;
      EXPECT_EQ(classify({"-b", "-Z", path}).out, inner + "\n") << outer;
      EXPECT_EQ(classify({"-b", "-z", "-"}, {.input = data}).out, inner + " (" + outer + ")\n") << outer;
    }
  }
  // One layer of another compression inside: that one's kind.
  const std::string mixed = write_file("mixed", compressed(compressed(script, ARCHIVE_FILTER_BZIP2), ARCHIVE_FILTER_GZIP));
  EXPECT_EQ(classify({"-b", "-z", mixed}).out,
            "bzip2 compressed data, block size = 900k (gzip compressed data, from Unix, original size modulo 2^32 " +
                std::to_string(compressed(script, ARCHIVE_FILTER_BZIP2).size()) + ")\n");
}

// file -s reads block and character devices (and FIFOs) instead of
// describing them; /dev/null then holds nothing and /dev/zero zeros.
TEST(SpecialFiles, DevicesAreReadOnlyWhenAsked) {
  EXPECT_EQ(classify({"-b", "/dev/null", "/dev/zero"}).out, "character special (1/3)\ncharacter special (1/5)\n");
  EXPECT_EQ(classify({"-b", "-s", "/dev/null", "/dev/zero"}).out, "empty\ndata\n");
  EXPECT_EQ(classify({"-b", "--special-files", "/dev/null"}).out, "empty\n");
  // Directories and sockets are still described.
  EXPECT_EQ(classify({"-b", "-s", tree().path("dir"), tree().path("socket")}).out, "directory\nsocket\n");
}

TEST(SpecialFiles, AFifoIsReadWhenAsked) {
  const std::string fifo = tree().path("read-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer a FIFO reads as empty, at once.
  EXPECT_EQ(classify({"-b", "-s", fifo}).out, "empty\n");
  // With one, what it wrote is the sample (a sample no longer than what is
  // written, so that the read does not wait for more).
  const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, png_bytes.data(), png_bytes.size()), static_cast<ssize_t>(png_bytes.size()));
  EXPECT_EQ(classify({"-b", "-s", "--bytes", std::to_string(png_bytes.size()), fifo}).out, "PNG image data\n");
  close(writer);
  EXPECT_EQ(classify({"-b", fifo}).out, "fifo (named pipe)\n");
}

// file -E: the run goes on, each file that cannot be read gets "ERROR: "
// before its reason on its own line of standard output, and the exit status
// is 1. Without -E such a file is one more result and the status is 0.
TEST(ErrorExit, AFileThatCannotBeReadMakesTheStatusOne) {
  const std::string missing = tree().path("no-such-file");
  const std::string png = tree().path("image.png");
  const Outcome plain = classify({missing, png});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, missing + ": cannot open (No such file or directory)\n" + png + ": " + image_png_kind + "\n");
  const Outcome e = classify({"-E", missing, png});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(e.out, missing + ": ERROR: cannot open (No such file or directory)\n" + png + ": " + image_png_kind + "\n");
  const Outcome fine = classify({"-E", png, tree().path("dir"), tree().path("link")});
  EXPECT_EQ(fine.status, 0) << "a link to a file is no error: " << fine.out;
  // A link to nothing cannot be read, followed or not.
  for (const char *follow : {"-L", "-h"}) {
    const Outcome broken = classify({"-E", follow, "-b", tree().path("dangling")});
    EXPECT_EQ(broken.status, 1) << follow;
    EXPECT_EQ(broken.out, "ERROR: broken symbolic link to nowhere\n") << follow;
  }
  // JSON keeps its error objects; the status tells.
  const Outcome json = classify({"-E", "--json", missing});
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(nlohmann::json::parse(json.out).contains("error"));
  // Trouble still wins over it.
  EXPECT_EQ(classify({"-E", "--db", tree().path("no-such.toml"), missing}).status, 2);
}

// file -0: a NUL after the name, the separator still written; -00: the name,
// a NUL, the result, a NUL. -F: another separator, still followed by a space.
TEST(LineShape, Print0AndSeparator) {
  const std::string png = tree().path("image.png");
  const std::string tool = tree().path("tool");
  using namespace std::string_literals;
  EXPECT_EQ(classify({"-0", png, tool}).out, png + "\0: "s + image_png_kind + "\n" + tool + "\0: "s + shell + "\n");
  EXPECT_EQ(classify({"--print0", png}).out, png + "\0: "s + image_png_kind + "\n");
  EXPECT_EQ(classify({"-00", png, tool}).out, png + "\0"s + image_png_kind + "\0"s + tool + "\0"s + shell + "\0"s);
  EXPECT_EQ(classify({"-0", "-0", png}).out, png + "\0"s + image_png_kind + "\0"s);
  EXPECT_EQ(classify({"-b", "-0", png}).out, std::string(image_png_kind) + "\n");
  EXPECT_EQ(classify({"-F", " |", png}).out, png + " | " + image_png_kind + "\n");
  EXPECT_EQ(classify({"--separator", "", png}).out, png + " " + image_png_kind + "\n");
  EXPECT_EQ(classify({"-F=", png}).out, png + "= " + image_png_kind + "\n") << "an attached value, as getopt takes it";
  EXPECT_EQ(classify({"-0", "-F", "|", png}).out, png + "\0| "s + image_png_kind + "\n");
  // -N: file(1) pads results to the longest name; fns-classify never pads.
  const std::string short_name = tree().path("dir");
  EXPECT_EQ(classify({"-N", short_name, png}).out, classify({short_name, png}).out);
  EXPECT_EQ(classify({"--no-pad", short_name, png}).out, short_name + ": directory\n" + png + ": " + image_png_kind + "\n");
}

// A database where three entries and the catch-all apply to a PNG named
// *.png, and one applies by name alone.
const char *const layered_toml = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MATCH"]
[[entry]]
name = "PNG named png"
mime = "image/png"
FNS_FILENAME = '*.png'
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\211PNG'
[[entry]]
name = "gzip"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\037\213'
[[entry]]
name = "PNG"
mime = "image/x-png"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\211PNG'
[[entry]]
name = "anything"
[[entry]]
name = "named png"
FNS_FILENAME = '*.png'
)";

// file -k: every match, the first as without it, each further one after
// "\012- " (a newline, written as file writes unprintable bytes); "data" is
// file's answer only when nothing matches.
TEST(KeepGoing, EveryKindThatAppliesMostSpecificFirst) {
  const std::string db = write_file("layered.toml", layered_toml);
  const std::string png = tree().path("image.png");
  EXPECT_EQ(classify({"--db", db, "-b", png}).out, "PNG named png\n");
  EXPECT_EQ(classify({"--db", db, "-b", "-k", png}).out, "PNG named png\\012- PNG\\012- named png\n");
  EXPECT_EQ(classify({"--db", db, "-b", "--keep-going", "-i", png}).out,
            "image/png; charset=binary\\012- image/x-png; charset=binary\\012- application/octet-stream; charset=binary\n");
  EXPECT_EQ(classify({"--db", db, "-b", "-k", "--mime-type", png}).out,
            "image/png\\012- image/x-png\\012- application/octet-stream\n");
  // Only the catch-all applies: it is the one kind.
  EXPECT_EQ(classify({"--db", db, "-b", "-k", tree().path("blob"), tree().path("dir")}).out, "anything\ndirectory\n");
  const auto object = nlohmann::json::parse(classify({"--db", db, "--json", "-k", png}).out);
  EXPECT_EQ(object["name"], "PNG named png");
  EXPECT_EQ(object["also"],
            (nlohmann::json::array({{{"name", "PNG"}, {"mime", "image/x-png"}, {"charset", "binary"}},
                                    {{"name", "named png"}, {"mime", "application/octet-stream"}, {"charset", "binary"}}})));
  EXPECT_FALSE(nlohmann::json::parse(classify({"--db", db, "--json", "-k", tree().path("blob")}).out).contains("also"));
}

// In the built-in database's tree, -k gives the most refined kind of each
// branch that applies: a kind is never followed by the kinds it refines
// (an ELF program is not also "ELF"), and the text entry, which takes any
// text, is a catch-all like "data".
TEST(KeepGoing, TheTreeGivesTheMostRefinedKindOfEachBranch) {
  EXPECT_EQ(classify({"-b", "-k", tree().path("prog")}).out, classify({"-b", tree().path("prog")}).out);
  const std::string both = write_file("script.c", script);
  EXPECT_EQ(classify({"-b", "-k", both}).out, shell + "\\012- C source, ASCII text executable\n");
  EXPECT_EQ(classify({"-b", "-k", "-i", both}).out,
            "text/x-shellscript; charset=us-ascii\\012- text/x-c; charset=us-ascii\n");
  const std::string words = write_file("words", "just words\n");
  EXPECT_EQ(classify({"-b", "-k", words}).out, "ASCII text\n");
}

// file -n flushes after each file: a line is out before the next file is
// looked at. Here the next file is a FIFO read with -s whose writer writes
// nothing until the first line has been seen.
TEST(NoBuffer, EachLineIsOutBeforeTheNextFile) {
  const std::string fifo = tree().path("slow-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string out = write_file("no-buffer.out", "");
  const std::string png = tree().path("image.png");
  Outcome got;
  std::thread program([&] { got = classify({"-n", "-s", "-b", "-j", "1", png, fifo}, {.stdout_path = out}); });
  std::string seen;
  for (int i = 0; i < 6000 && seen.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    seen.assign(std::istreambuf_iterator<char>(in), {});
  }
  close(writer);  // the FIFO's read ends: the program finishes
  program.join();
  EXPECT_EQ(seen, std::string(image_png_kind) + "\n");
  EXPECT_EQ(got.status, 0);
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(image_png_kind) + "\nempty\n");
  // With several workers, too.
  EXPECT_EQ(classify({"--no-buffer", "-b", "-j", "3", png, png, png}).out, std::string(image_png_kind) + "\n" + image_png_kind + "\n" + image_png_kind + "\n");
}

// file -h does not follow links, -L does, the last given decides, and
// POSIXLY_CORRECT makes following the default. Help is --help alone.
TEST(Dereference, TheLastOfLAndHDecides) {
  const std::string link = tree().path("link");
  const struct {
    std::vector<std::string> args;
    bool posix;
    const char *says;
  } cases[] = {
      {{}, false, "symbolic link to image.png"},
      {{"-h"}, false, "symbolic link to image.png"},
      {{"--no-dereference"}, false, "symbolic link to image.png"},
      {{"-L"}, false, image_png_kind},
      {{"-L", "-h"}, false, "symbolic link to image.png"},
      {{"-h", "-L"}, false, image_png_kind},
      {{"-hL"}, false, image_png_kind},
      {{}, true, image_png_kind},
      {{"-h"}, true, "symbolic link to image.png"},
  };
  for (const auto &c : cases) {
    RunOptions how;
    if (c.posix) how.environment = {{"POSIXLY_CORRECT", "1"}};
    const Outcome got = classify(with(with({"-b"}, c.args), {link}), how);
    EXPECT_EQ(got.out, std::string(c.says) + "\n") << testing::PrintToString(c.args) << " posix " << c.posix;
  }
  const Outcome help = classify({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--no-dereference"), std::string::npos);
}

// file -v prints its version and exits 0.
TEST(Version, PrintsTheVersionAndExits) {
  for (const char *flag : {"-v", "--version"}) {
    const Outcome got = classify({flag, tree().path("image.png")});
    EXPECT_EQ(got.status, 0) << flag;
    EXPECT_EQ(got.out, "fns-classify 1.0\n") << flag;
  }
}

// file -: the data on standard input, shown as /dev/stdin.
TEST(StandardInput, ADashIsTheDataOnStandardInput) {
  EXPECT_EQ(classify({"-"}, {.input = script}).out, "/dev/stdin: " + shell + "\n");
  EXPECT_EQ(classify({"-b", "-"}, {.input = png_bytes}).out, "PNG image data\n");
  EXPECT_EQ(classify({"-b", "-"}, {.input = ""}).out, "empty\n");
  // A file on standard input is read as it is, names aside.
  const Outcome redirected = classify({"-", tree().path("tool")}, {.input = png_bytes});
  EXPECT_EQ(redirected.out, "/dev/stdin: PNG image data\n" + tree().path("tool") + ": " + shell + "\n");
  EXPECT_EQ(nlohmann::json::parse(classify({"--json", "-"}, {.input = script}).out)["file"], "/dev/stdin");
}

// "--" ends the options, as getopt has it.
TEST(EndOfOptions, NamesAfterADoubleDashAreFiles) {
  const std::string dir = tree().path("dashes");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/-b") << script;
  std::ofstream(dir + "/--json") << script;
  const Outcome got = classify({"--", "-b", "--json"}, {.cwd = dir});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "-b: " + shell + "\n--json: " + shell + "\n");
}

// Complaints about the command line carry the program's name, as the
// others do; short options combine as getopt lets them.
TEST(CommandLine, MistakesNameTheProgramAndShortOptionsCombine) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--frobnicate", "x"}, {"-q", "x"}, {"--bytes"}, {"-j", "0", "x"}}) {
    const Outcome got = classify(args);
    EXPECT_EQ(got.status, 2) << args[0];
    EXPECT_EQ(got.err.rfind("fns-classify: ", 0), 0u) << got.err;
    EXPECT_EQ(got.out, "");
  }
  const std::string gz = write_file("combined.gz", compressed(script, ARCHIVE_FILTER_GZIP));
  EXPECT_EQ(classify({"-bz", gz}).out, shell + " (gzip compressed data, from Unix, original size modulo 2^32 21)\n");
  EXPECT_EQ(classify({"-bZ", gz}).out, shell + "\n");
}

}  // namespace
}  // namespace cli_test
