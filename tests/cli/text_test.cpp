// Text with the built-in database: each encoding and kind of line
// terminator described as file(1) describes it, with the charset -i gives;
// scripts by their '#!' line, spaced or through env; markup by content; and
// kinds by name, which apply to text only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

using namespace std::string_literals;

// One row of the table: a file to write and the two lines the classifier must print for it, with
// -b alone and with -i added. Both are compared whole.
struct TextCase {
  // Part of the input, since main.c is C source by its name. It must be unique: the files are all
  // written before the classifier runs, so a second row of the same name would overwrite the first
  // one's bytes.
  const char *file;
  // A std::string because some rows hold zero bytes: the s suffix keeps a literal's full length,
  // where a plain one would be cut at the first zero. A \x escape takes in every hex digit that
  // follows, so utf8-bom-crlf splits its literal before the c of caf.
  std::string bytes;
  const char *name;
  const char *mime;  // with its charset, as -i gives it
};

// Counts copies, not bytes: 3000 times "a\n" is 6000 bytes, and 301 times a two-byte UTF-8
// character is 602 bytes but 301 characters. The piece may hold zero bytes; zero times gives an
// empty string.
std::string repeat(const std::string &piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Written down from file(1)'s output on these very contents.
const std::vector<TextCase> &text_cases() {
  // Built once, on the first call, so the rows keep their order and addresses between calls. The
  // sizes are chosen against 4096 and 65536 bytes. In utf8-past-4k the accented letter starts at
  // offset 6000, beyond the first block but inside the window, so it counts; in utf8-past-64k it
  // starts at 66000, outside, and the file is plain ASCII. The zero bytes of binary-past-4k and
  // binary-past-64k lie at 12000 and 70000, to the same effect.
  static const std::vector<TextCase> cases = {
      {"lf", "one\ntwo\n", "ASCII text", "text/plain; charset=us-ascii"},
      {"crlf", "one\r\ntwo\r\n", "ASCII text, with CRLF line terminators", "text/plain; charset=us-ascii"},
      {"cr", "one\rtwo\r", "ASCII text, with CR line terminators", "text/plain; charset=us-ascii"},
      {"none", "no terminator", "ASCII text, with no line terminators", "text/plain; charset=us-ascii"},
      {"crlf-lf", "one\r\ntwo\n", "ASCII text, with CRLF, LF line terminators", "text/plain; charset=us-ascii"},
      {"cr-lf", "one\rtwo\n", "ASCII text, with CR, LF line terminators", "text/plain; charset=us-ascii"},
      {"all-three", "a\r\nb\rc\n", "ASCII text, with CRLF, CR, LF line terminators", "text/plain; charset=us-ascii"},
      {"utf8", "caf\xc3\xa9 \xe2\x82\xac\n", "Unicode text, UTF-8 text", "text/plain; charset=utf-8"},
      {"utf8-bom", "\xef\xbb\xbfplain\n", "Unicode text, UTF-8 (with BOM) text", "text/plain; charset=utf-8"},
      {"utf8-bom-crlf", "\xef\xbb\xbf" "caf\xc3\xa9\r\n", "Unicode text, UTF-8 (with BOM) text, with CRLF line terminators",
       "text/plain; charset=utf-8"},
      {"utf16le", "\xff\xfeh\0i\0\n\0"s, "Unicode text, UTF-16, little-endian text", "text/plain; charset=utf-16le"},
      {"utf16be", "\xfe\xff\0h\0i\0\n"s, "Unicode text, UTF-16, big-endian text", "text/plain; charset=utf-16be"},
      {"utf16le-crlf", "\xff\xfeh\0\r\0\n\0"s, "Unicode text, UTF-16, little-endian text, with CRLF line terminators",
       "text/plain; charset=utf-16le"},
      {"latin1", "caf\xe9\n", "ISO-8859 text", "text/plain; charset=iso-8859-1"},
      {"bad-utf8", "\xc3(\n", "ISO-8859 text", "text/plain; charset=iso-8859-1"},
      {"extended", "x\x85y\n", "Non-ISO extended-ASCII text", "text/plain; charset=unknown-8bit"},
      {"nul", "text\0with a zero\n"s, "data", "application/octet-stream; charset=binary"},
      {"control", "bell \x01\n", "data", "application/octet-stream; charset=binary"},
      // Scripts: '#!' with or without a space, directly or through env.
      {"sh", "#!/bin/sh\necho\n", "POSIX shell script, ASCII text executable", "text/x-shellscript; charset=us-ascii"},
      {"sh-spaced", "#! /bin/sh\necho\n", "POSIX shell script, ASCII text executable",
       "text/x-shellscript; charset=us-ascii"},
      {"sh-usr", "#!/usr/bin/sh\n", "POSIX shell script, ASCII text executable", "text/x-shellscript; charset=us-ascii"},
      {"sh-crlf", "#!/bin/sh\r\necho\r\n", "POSIX shell script, ASCII text executable, with CRLF line terminators",
       "text/x-shellscript; charset=us-ascii"},
      {"bash", "#!/bin/bash\n", "Bourne-Again shell script, ASCII text executable", "text/x-shellscript; charset=us-ascii"},
      {"bash-env", "#!/usr/bin/env bash\n", "Bourne-Again shell script, ASCII text executable",
       "text/x-shellscript; charset=us-ascii"},
      {"python-env-spaced", "#! /usr/bin/env python3\n", "Python script, ASCII text executable",
       "text/x-script.python; charset=us-ascii"},
      {"python-utf8", "#!/usr/bin/python3\nprint('\xc3\xa9')\n", "Python script, Unicode text, UTF-8 text executable",
       "text/x-script.python; charset=utf-8"},
      // An interpreter no child knows: the parent names it (through env, the
      // gate names nothing and the search goes on to the parent).
      {"unknown", "#!/usr/bin/frobnicate\n", "a /usr/bin/frobnicate script, ASCII text executable",
       "text/plain; charset=us-ascii"},
      {"unknown-env", "#!/usr/bin/env frobnicate\n", "a frobnicate script, ASCII text executable",
       "text/plain; charset=us-ascii"},
      // A script with a binary payload (a self-extracting installer) is a script still.
      {"binary-script", "#!/bin/sh\n\0\1\2"s, "POSIX shell script executable (binary data)",
       "text/x-shellscript; charset=binary"},
      {"binary-other", "#!/bin/sed\n\0\1\2"s, "a /bin/sed script executable (binary data)",
       "application/octet-stream; charset=binary"},
      {"binary-env", "#!/usr/bin/env bash\n\0\1\2"s, "a bash script executable (binary data)",
       "application/octet-stream; charset=binary"},
      // Markup by content: after a byte-order mark, after blank space.
      {"doc", "<?xml version=\"1.0\"?>\n<a/>\n", "XML 1.0 document, ASCII text", "text/xml; charset=us-ascii"},
      {"doc-bom", "\xef\xbb\xbf<?xml version=\"1.0\"?>\n", "XML 1.0 document, Unicode text, UTF-8 (with BOM) text",
       "text/xml; charset=utf-8"},
      {"page", "\n   <!DOCTYPE html>\n<html></html>\n", "HTML document, ASCII text", "text/html; charset=us-ascii"},
      // By name: text only.
      {"main.c", "int main(void) { return 0; }\n", "C source, ASCII text", "text/x-c; charset=us-ascii"},
      {"main-latin.c", "/* caf\xe9 */\n", "C source, ISO-8859 text", "text/x-c; charset=iso-8859-1"},
      {"empty.py", "", "empty", "inode/x-empty; charset=binary"},
      {"packed.py", "\x1f\x8b\x08\0"s, "gzip compressed data", "application/gzip; charset=binary"},
      {"zeros.py", "\0\0\0\0"s, "data", "application/octet-stream; charset=binary"},
      {"empty.pyc", "", "empty", "inode/x-empty; charset=binary"},
      // Judged on the first 64 KiB, as file(1) judges: UTF-8 past the first
      // 4 KiB counts, past 64 KiB it does not; a zero byte likewise.
      {"utf8-past-4k", repeat("a\n", 3000) + "\xc3\xa9\n", "Unicode text, UTF-8 text", "text/plain; charset=utf-8"},
      {"utf8-past-64k", repeat("a\n", 33000) + "\xc3\xa9\n", "ASCII text", "text/plain; charset=us-ascii"},
      {"binary-past-4k", repeat("a\n", 6000) + "\0\1"s, "data", "application/octet-stream; charset=binary"},
      {"binary-past-64k", repeat("a\n", 35000) + "\0\1"s, "ASCII text", "text/plain; charset=us-ascii"},
      // Lines of more than 300 characters, counted in characters, up to the
      // window's end; then the terminators, escapes and overstriking.
      {"line-300", repeat("a", 300) + "\n", "ASCII text", "text/plain; charset=us-ascii"},
      {"line-301", repeat("a", 301) + "\n", "ASCII text, with very long lines (301)", "text/plain; charset=us-ascii"},
      {"line-301-utf8", repeat("\xc3\xa9", 301) + "\n", "Unicode text, UTF-8 text, with very long lines (301)",
       "text/plain; charset=utf-8"},
      {"line-300-utf8", repeat("\xc3\xa9", 300) + "\n", "Unicode text, UTF-8 text", "text/plain; charset=utf-8"},
      {"line-301-latin1", repeat("\xe9", 301) + "\n", "ISO-8859 text, with very long lines (301)",
       "text/plain; charset=iso-8859-1"},
      {"line-301-bom", "\xef\xbb\xbf" + repeat("a", 301) + "\n",
       "Unicode text, UTF-8 (with BOM) text, with very long lines (301)", "text/plain; charset=utf-8"},
      {"line-301-utf16be", "\xfe\xff"s + repeat("\0a"s, 301) + "\0\n"s,
       "Unicode text, UTF-16, big-endian text, with very long lines (301)", "text/plain; charset=utf-16be"},
      {"line-301-crlf", repeat("a", 301) + "\r\n", "ASCII text, with very long lines (301), with CRLF line terminators",
       "text/plain; charset=us-ascii"},
      {"line-split-by-cr", repeat("a", 300) + "\rb\n", "ASCII text, with CR, LF line terminators",
       "text/plain; charset=us-ascii"},
      {"window-of-ascii", repeat("a", 70000) + "\xc3\xa9",
       "ASCII text, with very long lines (65536), with no line terminators", "text/plain; charset=us-ascii"},
      {"window-of-utf8", repeat("a", 60000) + "\xc3\xa9",
       "Unicode text, UTF-8 text, with very long lines (60001), with no line terminators", "text/plain; charset=utf-8"},
      {"escapes", "hello \x1b[1mbold\x1b[0m\n", "ASCII text, with escape sequences", "text/plain; charset=us-ascii"},
      {"overstriking", "a\bb over\n", "ASCII text, with overstriking", "text/plain; charset=us-ascii"},
      {"everything", "\x1b[1m" + repeat("a", 400) + "\r\nb\bc\n",
       "ASCII text, with very long lines (404), with CRLF, LF line terminators, with escape sequences, with "
       "overstriking",
       "text/plain; charset=us-ascii"},
      // Binary magic first: heads that printable bytes make up.
      {"bzip2-head", "BZh91AY&SY", "bzip2 compressed data, block size = 900k", "application/x-bzip2; charset=us-ascii"},
      {"bzip2-100k", "BZh11AY&SY", "bzip2 compressed data, block size = 100k", "application/x-bzip2; charset=us-ascii"},
      {"netpbm-p1", "P1\n2 2\n0 1\n1 0\n", "Netpbm image data, size = 2 x 2, bitmap, ASCII text",
       "image/x-portable-bitmap; charset=us-ascii"},
      {"netpbm-p2", "P2\n2 2\n255\n0 1\n1 0\n", "Netpbm image data, size = 2 x 2, greymap, ASCII text",
       "image/x-portable-graymap; charset=us-ascii"},
      {"netpbm-p3", "P3\n1 1\n255\n0 1 2\n", "Netpbm image data, size = 1 x 1, pixmap, ASCII text",
       "image/x-portable-pixmap; charset=us-ascii"},
      {"netpbm-p4", "P4\n2 2\nab", "Netpbm image data, size = 2 x 2, rawbits, bitmap", "image/x-portable-bitmap; charset=us-ascii"},
      {"netpbm-p6", "P6\n1 1\n255\nabc", "Netpbm image data, size = 1 x 1, rawbits, pixmap",
       "image/x-portable-pixmap; charset=us-ascii"},
      {"not-netpbm", "P1 # a comment\n", "ASCII text", "text/plain; charset=us-ascii"},
      {"long-script", "#!/bin/sh\n" + repeat("a", 400) + "\n\x1b[0m\n",
       "POSIX shell script, ASCII text executable, with very long lines (400), with escape sequences",
       "text/x-shellscript; charset=us-ascii"},
  };
  // The lengths in the long-line rows follow from their bytes. In the row named everything, the
  // escape sequence at the head adds four characters to the 400 letters, giving 404.
  // window-of-utf8 has 60000 letters and one two-byte character, giving 60001, while
  // window-of-ascii stops at 65536, short of its last character. In line-split-by-cr the carriage
  // return ends the line at 300, so it is not reported as long.
  return cases;
}

// Classifies the whole table in two runs, one per output form, instead of one run per row. Output
// line i belongs to row i, which holds because the paths are passed in table order and each file
// gives one line.
TEST(Text, EachClassKindAndLineTerminatorIsDescribedWithItsCharset) {
  std::filesystem::create_directories(tree().path("text"));
  std::vector<std::string> args = {"-b"};
  for (const auto &c : text_cases()) args.push_back(write_file("text/" + std::string(c.file), c.bytes));
  const Outcome names = classify(args);
  ASSERT_EQ(names.status, 0) << names.err;
  // Put in front so that it stands before the paths; the second run judges the same files, not
  // written again.
  args.insert(args.begin(), "-i");
  const Outcome mimes = classify(args);
  const auto name_lines = lines(names.out), mime_lines = lines(mimes.out);
  // A wrong count has to stop the test here, because the loop indexes both vectors by row: with
  // fewer lines it would read past their end, and an extra line would shift the later rows.
  ASSERT_EQ(name_lines.size(), text_cases().size()) << names.out;
  ASSERT_EQ(mime_lines.size(), text_cases().size()) << mimes.out;
  for (std::size_t i = 0; i < text_cases().size(); ++i) {
    EXPECT_EQ(name_lines[i], text_cases()[i].name) << text_cases()[i].file;
    EXPECT_EQ(mime_lines[i], text_cases()[i].mime) << text_cases()[i].file;
  }
}

// Two files alike but for one leading zero byte show the rule: the text is 5000 times two bytes,
// and its 10000 bytes fit the 64 KiB window, while the other stops at 4096 of its 10001.
TEST(Text, OnlyTextIsReadPastTheFirstBlock) {
  // The first 4 KiB decide whether a file is read on: --explain shows how
  // much was read.
  const std::string text = write_file("read-on", repeat("a\n", 5000));
  // The zero byte must lie within the first 4096 bytes, as those decide. Without the s suffix the
  // literal would be empty and both files the same.
  const std::string binary = write_file("read-no-further", "\0"s + repeat("a\n", 5000));
  const Outcome got = classify({"--explain", text, binary});
  ASSERT_EQ(got.status, 0) << got.err;
  // Path and size are searched for as one string, so a size reported for the other file cannot
  // satisfy the check.
  EXPECT_NE(got.out.find(text + ": sample of 10000 bytes"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find(binary + ": sample of 4096 bytes"), std::string::npos) << got.out;
}

// The file is 70002 bytes: 70000 letters, then a two-byte character and no newline. The default
// window sees plain ASCII, as in window-of-ascii, so a larger and a smaller window must each
// change the result.
TEST(Text, TheWindowIsSetByBytes) {
  const std::string path = write_file("wide-window", repeat("a", 70000) + "\xc3\xa9");
  // The whole file fits in 100000 bytes, so the last character makes it UTF-8 and counts once:
  // 70000 + 1 = 70001.
  EXPECT_EQ(classify({"-b", "--bytes", "100000", path}).out,
            "Unicode text, UTF-8 text, with very long lines (70001), with no line terminators\n");
  // The reported length is cut to the window, and the encoding is ASCII again.
  EXPECT_EQ(classify({"-b", "--bytes", "1000", path}).out,
            "ASCII text, with very long lines (1000), with no line terminators\n");
}

TEST(Text, TheSampleSizeBoundsWhatIsJudged) {
  // The zero byte lies past a sample of 16 bytes: within it the file is text.
  const std::string path = write_file("late-zero", "sixteen bytes ok" + "\0\n"s);
  // The text before the zero byte is 16 bytes long, so the zero sits at offset 16, well within the
  // default sample.
  EXPECT_EQ(classify({"-b", path}).out, "data\n");
  // Offsets 0 to 15 hold text alone. The newline at offset 17 is cut off too, hence no line
  // terminators.
  EXPECT_EQ(classify({"-b", "--bytes", "16", path}).out, "ASCII text, with no line terminators\n");
  // A UTF-8 character cut off by the sample's end still counts as UTF-8.
  const std::string cut = write_file("cut-utf8", "abc\xe2\x82\xac\n");
  // Five bytes are abc and the first two of the euro sign's three. That sequence is unfinished,
  // not wrong, unlike the bad-utf8 row, where the byte after the lead byte cannot continue it and
  // the file is taken for ISO-8859.
  EXPECT_EQ(classify({"-b", "--bytes", "5", cut}).out, "Unicode text, UTF-8 text, with no line terminators\n");
}

}  // namespace
}  // namespace cli_test
