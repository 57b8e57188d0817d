// Values in descriptions, through fns-classify: the built-in database's
// families that show them, each on a file made here and written down as
// file(1) prints it (LC_ALL=C TZ=UTC); a user's database with word tables
// and additions, --explain on it, --print-db reading back, and the
// reader's refusals with their place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

using namespace std::string_literals;

// Writes the lowest width bytes of value over what bytes already holds, lowest byte first: 300 in
// 2 bytes becomes 2c 01. The string must already reach at + width, since operator[] neither grows
// it nor checks the index. Value bits above the width are dropped, and the 64-bit type keeps the
// shift defined up to a width of 8.
void put_le(std::string &bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}
// The mirror of put_le: byte i counted from the lowest goes to the far end of the field, so 72 in
// 4 bytes becomes 00 00 00 48. The parameters are the same as put_le's, which lets mo() choose
// between the two through one pointer. The field must already exist in the string.
void put_be(std::string &bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(width - 1 - i)] = static_cast<char>(value >> (8 * i));
}

// A PNG signature and IHDR chunk (the CRC is not checked).
std::string png(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace) {
  // The s suffix keeps the zero bytes, at which a plain C string would end. The literal is 16
  // bytes, the 8 of the signature, a chunk length of 13 and the chunk's name; 13 bytes of data and
  // 4 of CRC follow, 33 in all, so the width starts at 16.
  std::string b = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s + std::string(13 + 4, '\0');
  put_be(b, 16, width, 4);
  put_be(b, 20, height, 4);
  // Bytes 26 and 27, the compression and filter methods, stay zero, which is why the interlace
  // byte is set at 28 and not right after the colour type.
  b[24] = static_cast<char>(depth);
  b[25] = static_cast<char>(colour);
  b[28] = static_cast<char>(interlace);
  return b;
}

// The version must be three characters: with "GIF" it fills bytes 0 to 5, so that the width falls
// at 6 and the height at 8, both little-endian. A width of 300 is stored as 2c 01, which checks
// that both of its bytes are read.
std::string gif(const char *version, int width, int height) {
  std::string b = "GIF"s + version + std::string(7, '\0') + ";";
  put_le(b, 6, static_cast<std::uint64_t>(width), 2);
  put_le(b, 8, static_cast<std::uint64_t>(height), 2);
  return b;
}

// A gzip header, what follows it (name, comment), deflate data of "hi\n"
// and the trailer with its size.
std::string gzip(int flags, std::uint32_t time, int level, int os, const std::string &after = "") {
  // Three bytes of magic and method and seven zeros make the fixed 10-byte header: flags at 3,
  // time at 4 to 7, level at 8, system at 9. What the flags announce starts at 10.
  std::string b = "\x1f\x8b\x08"s + std::string(7, '\0');
  b[3] = static_cast<char>(flags);
  put_le(b, 4, time, 4);
  b[8] = static_cast<char>(level);
  b[9] = static_cast<char>(os);
  // The flags and after are not checked against each other: a caller that sets 0x08 must pass a
  // name ending in a zero byte, and the fields must come in the format's order. With after empty
  // the file is 10 + 5 + 8 = 23 bytes, and its last four hold the size, 3.
  b += after + "\xcb\xc8\xe4\x02\x00"s + "\x7a\x7a\x6f\xed\x03\x00\x00\x00"s;
  return b;
}

// An MS-DOS header whose long at 60 points at a PE header at 0x80.
std::string pe(int machine, int magic, int subsystem, bool dll) {
  // The file is 512 zero bytes with a few fields set, so every offset used below, the highest
  // being 0xdc, is inside it and whatever is not set reads as zero.
  std::string b(0x200, '\0');
  b[0] = 'M', b[1] = 'Z';
  // The PE header is found through this value and not at a fixed place. The offsets below are
  // written out for 0x80, so they have to change along with it.
  put_le(b, 60, 0x80, 4);
  b.replace(0x80, 4, "PE\0\0"s);
  put_le(b, 0x84, static_cast<std::uint64_t>(machine), 2);
  // The characteristics word lies 18 bytes into the file header that starts at 0x84, thus at 0x96.
  // The DLL bit is added to the others: 0x0102 for a program, 0x2102 for a DLL.
  put_le(b, 0x84 + 18, 0x0102 | (dll ? 0x2000 : 0), 2);
  // The optional header follows the 20 bytes of the file header: 0x84 + 20 = 0x98. Its magic tells
  // PE32 (0x10b) from PE32+ (0x20b), and the subsystem is 68 bytes into it in both forms, so one
  // offset serves all the cases.
  put_le(b, 0x98, static_cast<std::uint64_t>(magic), 2);
  put_le(b, 0x98 + 68, static_cast<std::uint64_t>(subsystem), 2);
  return b;
}

// Dates are expected as text, so the program runs with its time zone fixed; otherwise the lines
// would change with the zone of the machine that runs the tests.
const RunOptions in_utc{.environment = {{"TZ", "UTC"}}};

// All the files go to a single run, and the output is compared as a whole with the lines the table
// expects, in the same order. A missing, extra or misplaced line therefore fails the test as a
// wrong one does. A new case needs no more than a row in the table.
TEST(Values, TheBuiltInFamiliesSayWhatFileSays) {
  const struct {
    const char *name;
    std::string bytes;
    std::string says;
  } cases[] = {
      // Numbers at fixed offsets, and word tables.
      {"rgba.png", png(72, 27, 8, 6, 0), "PNG image data, 72 x 27, 8-bit/color RGBA, non-interlaced"},
      {"grey.png", png(72, 27, 8, 0, 0), "PNG image data, 72 x 27, 8-bit grayscale, non-interlaced"},
      {"map.png", png(72, 27, 8, 3, 0), "PNG image data, 72 x 27, 8-bit colormap, non-interlaced"},
      {"deep.png", png(1, 2, 16, 2, 1), "PNG image data, 1 x 2, 16-bit/color RGB, interlaced"},
      // A string of a length, little-endian shorts.
      {"new.gif", gif("89a", 300, 20), "GIF image data, version 89a, 300 x 20"},
      {"old.gif", gif("87a", 3, 2), "GIF image data, version 87a, 3 x 2"},
      // Additions, in database order; a string up to its zero byte; dates.
      {"plain.gz", gzip(0, 0, 0, 3), "gzip compressed data, from Unix, original size modulo 2^32 3"},
      {"named.gz", gzip(0x08, 1766610677, 0, 3, "hello.txt\0"s),
       "gzip compressed data, was \"hello.txt\", last modified: Wed Dec 24 21:11:17 2025, from Unix, original size "
       "modulo 2^32 3"},
      {"both.gz", gzip(0x18, 5, 4, 3, "nm\0cmt\0"s),
       "gzip compressed data, was \"nm\", has comment, last modified: Thu Jan  1 00:00:05 1970, max speed, from Unix, "
       "original size modulo 2^32 3"},
      {"flags.gz", gzip(0x1f, 5, 2, 3, "\x02\0abnm\0cmt\0\0\0"s),
       "gzip compressed data, ASCII, has CRC, extra field, has comment, last modified: Thu Jan  1 00:00:05 1970, max "
       "compression, from Unix, original size modulo 2^32 3"},
      {"fat.gz", gzip(0, 0, 0, 0), "gzip compressed data, from FAT filesystem (MS-DOS, OS/2, NT), original size modulo 2^32 3"},
      {"ntfs.gz", gzip(0, 1, 0, 11),
       "gzip compressed data, last modified: Thu Jan  1 00:00:01 1970, from NTFS filesystem (NT), original size modulo "
       "2^32 3"},
      // No words for system 99: its part is left out.
      {"odd.gz", gzip(0, 86400, 0, 99), "gzip compressed data, last modified: Fri Jan  2 00:00:00 1970, original size modulo 2^32 3"},
      // A time with its sign bit set is no time.
      {"negative.gz", gzip(0, 0x80000000, 0, 3), "gzip compressed data, from Unix, original size modulo 2^32 3"},
      {"late.gz", gzip(0, 0x7fffffff, 0, 3),
       "gzip compressed data, last modified: Tue Jan 19 03:14:07 2038, from Unix, original size modulo 2^32 3"},
      {"long.gz", gzip(0x08, 5, 0, 3, std::string(300, 'x') + "\0"s),
       ("gzip compressed data, was \"" + std::string(127, 'x') +
        "\", last modified: Thu Jan  1 00:00:05 1970, from Unix, original size modulo 2^32 3")},
      // Values at an offset read from the file.
      {"i386.exe", pe(0x14c, 0x10b, 3, false), "PE32 executable (console) Intel 80386, for MS Windows"},
      {"gui.dll", pe(0x14c, 0x10b, 2, true), "PE32 executable (DLL) (GUI) Intel 80386, for MS Windows"},
      {"x64.exe", pe(0x8664, 0x20b, 3, false), "PE32+ executable (console) x86-64, for MS Windows"},
      {"arm64.exe", pe(0xaa64, 0x20b, 10, false), "PE32+ executable (EFI application) Aarch64, for MS Windows"},
      {"unknown.exe", pe(0x1234, 0x10b, 3, false), "PE32 executable (console), for MS Windows"},
  };
  // With -b the lines carry no file names, so the expected text is just the description and does
  // not depend on where the files are written.
  std::vector<std::string> args = {"-b"};
  std::string expected;
  for (const auto &c : cases) {
    // The prefix keeps these files apart from those of the other tests, which use prefixes of
    // their own. Names must also differ within the table, because all the files are written before
    // the program runs.
    args.push_back(write_file(std::string("values-") + c.name, c.bytes));
    expected += c.says + "\n";
  }
  const Outcome got = classify(args, in_utc);
  // Checked first and fatally, so that a failed run shows its error output and not a long
  // comparison of missing lines.
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), lines(expected));
}

// A Python 3.7+ bytecode header: the version's number, CR LF, the flags
// word, then a timestamp and size or the source's hash.
std::string pyc(int magic, std::uint32_t flags, std::uint64_t rest) {
  // The header is 16 bytes: the number at 0, CR LF at 2, the flags at 4 and 8 bytes of rest at 8.
  std::string b = "\0\0\r\n"s + std::string(12, '\0');
  // The width of 2 matters: four bytes would overwrite the CR LF that follows. 3495 is stored as
  // a7 0d.
  put_le(b, 0, static_cast<std::uint64_t>(magic), 2);
  put_le(b, 4, flags, 4);
  // One 64-bit value serves both layouts. For a timestamp the caller puts the time in the low half
  // and the source's size in the high half, so 1700000000 | 32 << 32 writes the time at 8 and the
  // size, 32, at 12. With flags of 3 all eight bytes are the hash.
  put_le(b, 8, rest, 8);
  return b + "\xe3"s + std::string(15, '\0');
}

// A little-endian message catalog of two entries: the header, then "Hello"
// translated, as msgfmt lays them out (tables, then the strings).
std::string mo_two(const std::string &header, const std::string &second) {
  // 28 bytes of header and two tables of two entries, 16 bytes each, end at 60, where the strings
  // start. A table entry is a length and then an offset from the start of the file, and the length
  // leaves out the string's closing zero byte.
  std::string b(60, '\0');
  b.replace(0, 4, "\xde\x12\x04\x95"s);
  put_le(b, 8, 2, 4);
  put_le(b, 12, 28, 4);  // originals at 28: "" and "Hello"
  put_le(b, 16, 44, 4);  // translations at 44
  put_le(b, 28, 0, 4);
  // The empty original is the single zero byte at 60, which puts "Hello" at 61 and, after its own
  // zero byte, the header at 67.
  put_le(b, 32, 60, 4);
  put_le(b, 36, 5, 4);
  put_le(b, 40, 61, 4);
  put_le(b, 44, header.size(), 4);
  put_le(b, 48, 67, 4);
  put_le(b, 52, second.size(), 4);
  // The second translation comes after the header and its zero byte. The header the test passes
  // has 40 bytes, so the offset is 67 + 40 + 1 = 108. The order of the strings in the return line
  // below must match these offsets.
  put_le(b, 56, 67 + static_cast<std::uint32_t>(header.size()) + 1, 4);
  return b + "\0"s + "Hello\0"s + header + "\0"s + second + "\0"s;
}

// A message catalog of one entry, the header, in either byte order.
std::string mo(bool little, std::uint32_t count, const std::string &header) {
  // 28 bytes of header, one 8-byte entry in each table, and the zero byte at 44 that is the empty
  // original; the translated header is appended at 45.
  std::string b(45, '\0');
  // The magic is written byte by byte and the numbers through the chosen function, so both have to
  // follow the same order: the reader tells the byte order from the magic.
  const auto put = little ? put_le : put_be;
  b.replace(0, 4, little ? "\xde\x12\x04\x95"s : "\x95\x04\x12\xde"s);
  // The count is what the caller says and not how many entries exist: many.mo claims 867 and has
  // one. That is enough here, as the description shows the number in the header and the header
  // entry's first line.
  put(b, 8, count, 4);
  put(b, 12, 28, 4);   // the originals' table: one empty message at 44
  put(b, 16, 36, 4);   // the translations' table
  put(b, 28, 0, 4);
  put(b, 32, 44, 4);
  put(b, 36, header.size(), 4);
  put(b, 40, 45, 4);
  return b + header + "\0"s;
}

// A zip's first local header: the version needed and the method.
std::string zip_head(int version, int method) {
  // The local header is 4 + 26 = 30 bytes, followed by the name and the data. Sizes and CRC are
  // left zero, as the expected lines show neither.
  std::string b = "PK\3\4"s + std::string(26, '\0') + "a.txt" + "hello\n";
  // The version is ten times the number shown: 20 gives v2.0 and 10 gives v1.0.
  put_le(b, 4, static_cast<std::uint64_t>(version), 2);
  put_le(b, 8, static_cast<std::uint64_t>(method), 2);
  // The length of the name must stay equal to that of "a.txt" above, or the data would not start
  // where the header says.
  put_le(b, 26, 5, 2);
  return b;
}

// Families whose details file(1) shows at fixed offsets or through a
// table: each line as file prints it for a file of that kind.
TEST(Values, CompressedDataArchivesBytecodeAndCatalogsAsFileSays) {
  // Some literals are split, as in "\x9f" "e.txt": a hex escape takes every hex digit that
  // follows, so an e right after it would become part of the byte. The same name shows that bytes
  // above 127 are printed as octal escapes, c3 bc as \303\274.
  const struct {
    const char *name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"module.cpython-311.pyc", pyc(3495, 0, 1700000000ull | (32ull << 32)),
       "Byte-compiled Python module for CPython 3.11, timestamp-based, .py timestamp: Tue Nov 14 22:13:20 2023 UTC, "
       ".py size: 32 bytes"},
      {"hashed.cpython-311.pyc", pyc(3495, 3, 0x6b9ab04366b6d295ull),
       "Byte-compiled Python module for CPython 3.11, hash-based, check-source flag set, hash: 0x6b9ab04366b6d295"},
      {"new.cpython-312.pyc", pyc(3531, 0, 315561600ull | (4327ull << 32)),
       "Byte-compiled Python module for CPython 3.12 or newer, timestamp-based, .py timestamp: Tue Jan  1 08:00:00 "
       "1980 UTC, .py size: 4327 bytes"},
      {"one.mo", mo(true, 1, "Project-Id-Version: iso_639-5\nContent-Type: text/plain\n"),
       "GNU message catalog (little endian), revision 0.0, 1 message, Project-Id-Version: iso_639-5"},
      {"utf8-name.gz", gzip(0x08, 1798157656, 0, 3, "Gr\xc3\xbc\xc3\x9f" "e.txt\0"s),
       "gzip compressed data, was \"Gr\\303\\274\\303\\237e.txt\", last modified: Fri Dec 25 00:14:16 2026, from Unix, "
       "original size modulo 2^32 3"},
      {"many.mo", mo(false, 867, "Project-Id-Version: coreutils 5.2.1\n"),
       "GNU message catalog (big endian), revision 0.0, 867 messages, Project-Id-Version: coreutils 5.2.1"},
      {"two.mo", mo_two("Content-Type: text/plain; charset=UTF-8\n", "Hallo"),
       "GNU message catalog (little endian), revision 0.0, 2 messages, Content-Type: text/plain; charset=UTF-8 'Hallo'"},
      {"deflated.zip", zip_head(20, 8), "Zip archive data, at least v2.0 to extract, compression method=deflate"},
      {"stored.zip", zip_head(10, 0), "Zip archive data, at least v1.0 to extract, compression method=store"},
      {"notes.xz", "\xfd" "7zXZ\0\0\x04\xe6\xd6\xb4\x46"s, "XZ compressed data, checksum CRC64"},
      {"notes.zst", "\x28\xb5\x2f\xfd\x64\xc6\x06\xf5"s, "Zstandard compressed data (v0.8+), Dictionary ID: None"},
      {"notes.lz", "LZIP\x01\x0c\x00\x36"s, "lzip compressed data, version: 1"},
      {"tree.7z", "7z\xbc\xaf\x27\x1c\x00\x04\xda\xbd\x8f\xd4"s, "7-zip archive data, version 0.4"},
  };
  std::vector<std::string> args = {"-b"};
  std::string expected;
  for (const auto &c : cases) {
    args.push_back(write_file(std::string("words-") + c.name, c.bytes));
    expected += c.says + "\n";
  }
  const Outcome got = classify(args, in_utc);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), lines(expected));
}

// A value past the sample (gzip's size, in its last four bytes) is read for
// --explain as when classifying: the part it adds and the line both hold it.
TEST(Values, ExplainReadsPastTheSampleAsClassifyingDoes) {
  // The filler goes in after the name's zero byte, so the name still ends properly while the
  // trailer is pushed far back. The file is 23 + 8 + 6000 = 6031 bytes, and its size field is the
  // four bytes from 6027.
  const std::string big =
      write_file("explain-big.gz", gzip(0x08, 1798157656, 0, 3, "big.txt\0"s + std::string(6000, '\x5a')));
  const std::string line = "gzip compressed data, was \"big.txt\", last modified: Fri Dec 25 00:14:16 2026, from Unix, "
                           "original size modulo 2^32 3";
  const Outcome plain = classify({"-b", big}, in_utc);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, line + "\n");
  const Outcome explained = classify({"--explain", big}, in_utc);
  ASSERT_EQ(explained.status, 0) << explained.err;
  const std::vector<std::string> got = lines(explained.out);
  // back() on an empty vector is undefined, so the test has to stop here if nothing was printed.
  ASSERT_FALSE(got.empty());
  // This run has no -b, so the closing line of the explanation starts with the file's name, unlike
  // the line of the plain run above.
  EXPECT_EQ(got.back(), big + ": " + line);
  EXPECT_NE(explained.out.find("adds \", original size modulo 2^32 3\""), std::string::npos) << explained.out;
}

// Headers of audio, images, fonts and databases, built field by field.
std::string le32(std::uint32_t v) {
  // Returning the bytes as a string lets a header be written as a sum of fields in file order,
  // with no offsets to keep. The price is that one field of the wrong width shifts all that
  // follow.
  std::string b(4, '\0');
  put_le(b, 0, v, 4);
  return b;
}
std::string le16(std::uint32_t v) {
  std::string b(2, '\0');
  // Just the low 16 bits are kept; a larger value is cut without notice.
  put_le(b, 0, v, 2);
  return b;
}
std::string be32(std::uint32_t v) {
  std::string b(4, '\0');
  put_be(b, 0, v, 4);
  return b;
}
std::string be16(std::uint32_t v) {
  std::string b(2, '\0');
  put_be(b, 0, v, 2);
  return b;
}

// An Ogg page of one packet, the codec's first header, padded as a stream goes on.
std::string ogg_page(const std::string &packet) {
  // These fields add up to 27 bytes, the last being the number of segments, 1. The segment's
  // length follows at 27 and the packet starts at 28. The 2 after the version marks the first page
  // of a stream.
  std::string b = "OggS\0\2"s + std::string(8, '\0') + le32(1) + le32(0) + le32(0) + "\1"s;
  // One length byte describes a whole packet only below 255 bytes, since 255 means that the packet
  // goes on in the next segment. The Vorbis header used here is 30 bytes.
  b += static_cast<char>(packet.size());
  b += packet;
  return b + std::string(16, '\0');
}

std::string sqlite_header(std::uint32_t user_version, std::uint32_t application_id) {
  // 16 bytes of magic, 2 of page size and 6 single bytes bring the header to offset 24, where the
  // numbers set below begin. The zeros must reach past 100, the end of the last field, written at
  // 96.
  std::string h = "SQLite format 3\0"s + be16(4096) + "\1\1\0\x40\x20\x20"s + std::string(78, '\0');
  put_be(h, 24, 3, 4);   // file counter
  put_be(h, 28, 2, 4);   // pages
  put_be(h, 40, 1, 4);   // schema cookie
  put_be(h, 44, 4, 4);   // schema format
  put_be(h, 56, 1, 4);   // UTF-8
  // Zero in either of the two caller's values means that its part is not shown: plain.sqlite has
  // no application id in its line and app.sqlite no user version.
  put_be(h, 60, user_version, 4);
  put_be(h, 68, application_id, 4);
  // Equal to the file counter at 24, as in a database whose header was last written by a library
  // that keeps this field. Both numbers appear in the expected lines, so a change to one needs a
  // change there.
  put_be(h, 92, 3, 4);   // version-valid-for
  put_be(h, 96, 3040001, 4);
  return h + std::string(412, '\0');
}

TEST(Values, AudioImagesFontsAndDatabasesAsFileSays) {
  // The derived fields agree with the basic ones: 2 channels of 16 bits are 4 bytes a frame, and
  // 44100 frames make 176400 bytes a second. The RIFF size in the case below fits too: 4 for
  // "WAVE", 24 for this chunk and 16 for the data chunk give 44.
  const std::string wav_format = "fmt "s + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
  // The header describes a full image: 72 pixels of 3 bytes are 216 a row, 27 rows are 5832, and
  // with the 54 bytes of headers that makes 5886. The file itself stops after 16 bytes of pixels.
  const std::string bmp = "BM"s + le32(5886) + le32(0) + le32(54) + le32(40) + le32(72) + le32(27) + le16(1) + le16(24) +
                          le32(0) + le32(5832) + le32(2835) + le32(2835) + le32(0) + le32(0) + std::string(16, '\0');
  // Most sizes are what the headers claim and not what the files hold: font.woff says 379400 in a
  // file of 44 bytes. The descriptions come from the header fields, so the zero padding just gives
  // the file something after them.
  const struct {
    const char *name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"pcm.wav", "RIFF"s + le32(44) + "WAVE" + wav_format + "data" + le32(8) + std::string(8, '\0'),
       "RIFF (little-endian) data, WAVE audio, Microsoft PCM, 16 bit, stereo 44100 Hz"},
      {"tone.au", ".snd"s + be32(24) + be32(8) + be32(1) + be32(8000) + be32(1) + std::string(8, '\0'),
       "Sun/NeXT audio data: 8-bit ISDN mu-law, mono, 8000 Hz"},
      {"tone.ogg", ogg_page("\1vorbis"s + le32(0) + "\1" + le32(44100) + le32(0) + le32(80000) + le32(0) + "\xb8\1"),
       "Ogg data, Vorbis audio, mono, 44100 Hz, ~80000 bps"},
      {"tone.opus", ogg_page("OpusHead\1\1"s + le16(312) + le32(48000) + le16(0) + "\0"),
       "Ogg data, Opus audio, version 0.1, mono, 48000 Hz (Input Sample Rate)"},
      {"v3.bmp", bmp,
       "PC bitmap, Windows 3.x format, 72 x 27 x 24, image size 5832, resolution 2835 x 2835 px/m, cbSize 5886, bits "
       "offset 54"},
      {"icon.ico", "\0\0\1\0\1\0\x20\x20\0\0"s + le16(1) + le16(32) + le32(4264) + le32(22) + std::string(16, '\0'),
       "MS Windows icon resource - 1 icon, 32x32, 32 bits/pixel"},
      {"font.woff", "wOFF"s + be32(0x10000) + be32(379400) + be16(20) + be16(0) + be32(759720) + be16(2) + be16(24248) +
                        std::string(20, '\0'),
       "Web Open Font Format, TrueType, length 379400, version 2.24248"},
      {"font.woff2", "wOF2"s + be32(0x10000) + be32(258896) + be16(20) + be16(0) + be32(759720) + be32(258780) +
                         be16(2) + be16(24248) + std::string(16, '\0'),
       "Web Open Font Format (Version 2), TrueType, length 258896, version 2.24248"},
      {"notes.lzo", "\x89LZO\0\r\n\x1a\n"s + be16(0x1040) + be16(0x20a0) + be16(0x0940) + "\1\5" + be32(0x03000001) +
                        std::string(24, '\0'),
       "lzop compressed data - version 1.040, LZO1X-1, os: Unix"},
      {"plain.sqlite", sqlite_header(7, 0),
       "SQLite 3.x database, user version 7, last written using SQLite version 3040001, file counter 3, database pages "
       "2, cookie 0x1, schema 4, UTF-8, version-valid-for 3"},
      {"app.sqlite", sqlite_header(0, 1234),
       "SQLite 3.x database, application id 1234, last written using SQLite version 3040001, file counter 3, database "
       "pages 2, cookie 0x1, schema 4, UTF-8, version-valid-for 3"},
      {"page.ps", "%!PS-Adobe-3.0\n%%Pages: 1\n%%EOF\n", "PostScript document text conforming DSC level 3.0"},
      {"fig.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n",
       "PostScript document text conforming DSC level 3.0, type EPS"},
      {"doc.rtf", "{\\rtf1\\ansi\\deff0 Hello.\\par}\n", "Rich Text Format data, version 1, ANSI"},
      // Terminfo: the first of the names after the 12-byte header.
      {"xterm", "\x1a\x01"s + le16(28) + le16(38) + le16(15) + le16(413) + le16(1727) + "xterm|X11 terminal emulator\0"s +
                    std::string(40, '\0'),
       "Compiled terminfo entry \"xterm\""},
      {"xterm-256color", "\x1e\x02"s + le16(28) + le16(38) + le16(15) + le16(413) + le16(1727) +
                             "xterm-256color|xterm with 256 colors\0"s + std::string(40, '\0'),
       "Compiled 32-bit terminfo entry \"xterm-256color\""},
      {"image.psd", "8BPS\0\1"s + std::string(6, '\0') + be16(3) + be32(27) + be32(72) + be16(16) + be16(3) +
                        std::string(16, '\0'),
       "Adobe Photoshop Image, 72 x 27, RGB, 3x 16-bit channels"},
      // Time zone data: the version and the header's six counts, none, one or many.
      {"Zone", "TZif2"s + std::string(15, '\0') + be32(0) + be32(1) + be32(0) + be32(4) + be32(5) + be32(20) +
                   std::string(64, '\0'),
       "timezone data (fat), version 2, no gmt time flags, 1 std time flag, no leap seconds, 4 transition times, 5 "
       "local time types, 20 abbreviation chars"},
      {"OldZone", "TZif\0"s + std::string(15, '\0') + be32(0) + be32(0) + be32(0) + be32(0) + be32(1) + be32(4) +
                      std::string(64, '\0'),
       "timezone data (fat), old version, no gmt time flags, no std time flags, no leap seconds, no transition times, "
       "1 local time type, 4 abbreviation chars"},
      // ELF cut short of its object type: what its first eight bytes say.
      {"cut-elf", "\x7f" "ELF\2\1\1\0\0\0"s, "ELF 64-bit LSB (SYSV)"},
      {"cut-elf32", "\x7f" "ELF\1\2\1\0\0\0"s, "ELF 32-bit MSB (SYSV)"},
  };
  std::vector<std::string> args = {"-b"};
  std::string expected;
  for (const auto &c : cases) {
    args.push_back(write_file(std::string("headers-") + c.name, c.bytes));
    expected += c.says + "\n";
  }
  const Outcome got = classify(args, in_utc);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), lines(expected));
}

// JPEG segments: a marker, a big-endian length that counts itself, the body.
std::string jpeg_segment(int marker, const std::string &body) {
  // The length counts its own two bytes but not the two of the marker. A JFIF body of 14 bytes
  // thus gives 16, the "segment length 16" of the expected lines. Bodies must stay under 65534
  // bytes to fit the field.
  return "\xff"s + static_cast<char>(marker) + be16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}
std::string jfif(int units, int x, int y) {
  // The two 1 bytes after the name are the version, shown as 1.01, and the two zeros at the end
  // are a thumbnail of no size. Units choose the words: 0 for aspect ratio, 1 for DPI, 2 for DPCM.
  return jpeg_segment(0xe0, "JFIF\0\1\1"s + static_cast<char>(units) + be16(static_cast<std::uint32_t>(x)) +
                                be16(static_cast<std::uint32_t>(y)) + "\0\0"s);
}
std::string frame(int marker, int width, int height, int components) {
  // The format stores the height before the width, the reverse of the parameters and of the
  // printed 72x27. The leading 8 is the precision.
  std::string body = "\x08"s + be16(static_cast<std::uint32_t>(height)) + be16(static_cast<std::uint32_t>(width)) +
                     static_cast<char>(components);
  // Each component takes three bytes, its number from 1 up, its sampling factors and its table, so
  // the segment's length for three components is 8 + 3 * 3 = 17.
  for (int i = 0; i < components; ++i) body += static_cast<char>(i + 1) + "\x11\0"s;
  return jpeg_segment(marker, body);
}

// The frame header lies after the tables: the markers are walked to it.
TEST(Values, JpegAsFileSays) {
  const std::string soi = "\xff\xd8"s;
  // One byte of table number and 64 of values, the size of a real quantization table. The walk has
  // to step over its 67-byte length to find the frame header.
  const std::string tables = jpeg_segment(0xdb, std::string(65, '\0'));
  const std::string scan = jpeg_segment(0xda, "\1\1\0\0\x3f\0"s) + std::string(16, '\0') + "\xff\xd9"s;
  // The marker of the frame gives the words: 0xc0 is baseline and 0xc2 progressive. noframe.jpg
  // ends after the tables, and its line keeps what was read from the JFIF segment and leaves out
  // the frame's part.
  const struct {
    const char *name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"base.jpg", soi + jfif(0, 1, 1) + tables + frame(0xc0, 72, 27, 3) + scan,
       "JPEG image data, JFIF standard 1.01, aspect ratio, density 1x1, segment length 16, baseline, precision 8, 72x27, "
       "components 3"},
      {"prog.jpg", soi + jfif(1, 300, 300) + tables + frame(0xc2, 640, 480, 1) + scan,
       "JPEG image data, JFIF standard 1.01, resolution (DPI), density 300x300, segment length 16, progressive, "
       "precision 8, 640x480, components 1"},
      {"comment.jpg", soi + jfif(0, 1, 1) + jpeg_segment(0xfe, "made by hand") + tables + frame(0xc0, 16, 8, 3) + scan,
       "JPEG image data, JFIF standard 1.01, aspect ratio, density 1x1, segment length 16, comment: \"made by hand\", "
       "baseline, precision 8, 16x8, components 3"},
      // Without JFIF (an Adobe segment, CMYK), and without a frame header.
      {"adobe.jpg", soi + jpeg_segment(0xee, "Adobe\0\x64\0\0\0\0\2"s) + tables + frame(0xc0, 72, 27, 4) + scan,
       "JPEG image data, baseline, precision 8, 72x27, components 4"},
      {"noframe.jpg", soi + jfif(2, 10, 10) + tables,
       "JPEG image data, JFIF standard 1.01, resolution (DPCM), density 10x10, segment length 16"},
  };
  std::vector<std::string> args = {"-b"};
  std::string expected;
  for (const auto &c : cases) {
    args.push_back(write_file(std::string("jpeg-") + c.name, c.bytes));
    expected += c.says + "\n";
  }
  const Outcome got = classify(args);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), lines(expected));
  // A length that points nowhere ends the walk where it is.
  const std::string broken = soi + jfif(0, 1, 1) + "\xff\xdb\xff\xff"s + std::string(8, '\0');
  // The table segment starts at 20, after 2 bytes of start marker and 18 of JFIF, and claims 65535
  // bytes. The next marker would be at 65557 in a file of 32 bytes. What was found before that
  // point is still reported, with no error.
  EXPECT_EQ(classify({"-b", write_file("jpeg-broken.jpg", broken)}).out,
            "JPEG image data, JFIF standard 1.01, aspect ratio, density 1x1, segment length 16\n");
  // Cut to its first 10 bytes: the segment's name and length are there, its
  // version, density and thumbnail are not.
  EXPECT_EQ(classify({"-b", write_file("jpeg-cut.jpg", (soi + jfif(0, 1, 1)).substr(0, 10))}).out,
            "JPEG image data, JFIF standard, segment length 16\n");
}

// Images written as text keep their size in decimal in the header.
TEST(Values, TextImageHeadersAsFileSays) {
  // The digit after P gives both the kind and the form: P1 is a bitmap in text, P5 a raw greymap,
  // P6 a raw pixmap. A comment line before the size is skipped. In a pixmap's values string the
  // order is width, height, colours, characters per pixel.
  const struct {
    const char *name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"raw.ppm", "P6\n72 27\n255\n\0\0\0"s, "Netpbm image data, size = 72 x 27, rawbits, pixmap"},
      {"comment.ppm", "P6\n# made here\n72 27\n255\n\0\0\0"s, "Netpbm image data, size = 72 x 27, rawbits, pixmap"},
      {"wide.pgm", "P5\n12345 2\n255\n\0"s, "Netpbm image data, size = 12345 x 2, rawbits, greymap"},
      {"plain.pbm", "P1\n3 2\n0 1 0\n1 0 1\n", "Netpbm image data, size = 3 x 2, bitmap, ASCII text"},
      {"small.xpm", "/* XPM */\nstatic char *x[] = {\n\"3 2 1 1 \",\n\"a c #000000\",\n\"aaa\",\n\"aaa\"};\n",
       "X pixmap image text, 3 x 2 x 1, 1 chars/pixel"},
      // A comment before the values, with a quote inside it.
      {"commented.xpm", "/* XPM */\nstatic char *x[] = {\n/* a comment, \"quoted\" */\n\"30 20 4 2\",\n};\n",
       "X pixmap image text, 30 x 20 x 4, 2 chars/pixel"},
      // An array without its values yet is still a pixmap; the opening
      // comment alone, or with other text after it, is text.
      {"array.xpm", "/* XPM */\nconst char *x[] = {\n", "X pixmap image text"},
      {"cut.xpm", "/* XPM */\n", "ASCII text"},
      {"words.xpm", "/* XPM */\nhello\n", "ASCII text"},
      {"unended.xpm", "/* XPM */", "ASCII text, with no line terminators"},
  };
  std::vector<std::string> args = {"-b"};
  std::string expected;
  for (const auto &c : cases) {
    args.push_back(write_file(std::string("textimage-") + c.name, c.bytes));
    expected += c.says + "\n";
  }
  const Outcome got = classify(args);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), lines(expected));
}

// An ar member's header: name, time, owner, group, mode, decimal size.
std::string ar_member(const std::string &name, const std::string &data) {
  // The text must fit its column: width - text.size() is unsigned, so a longer text would wrap to
  // a huge count and std::string would throw. The columns, 16 + 12 + 6 + 6 + 8 + 10, and the two
  // closing characters make a 60-byte header.
  auto field = [](std::string text, std::size_t width) { return text + std::string(width - text.size(), ' '); };
  std::string b = field(name, 16) + field("1700000000", 12) + field("0", 6) + field("0", 6) + field("100644", 8) +
                  field(std::to_string(data.size()), 10) + "`\n" + data;
  // Members start at even offsets. The added byte is not counted in the size field, so a reader
  // has to round up: after the 3 bytes of "abc" at 132, the next header is at 136 and not at 135.
  if (data.size() % 2 != 0) b += '\n';
  return b;
}

// A Debian package: the format, then the control and data members' names,
// the data member found past the control member by its size.
TEST(Values, DebianPackagesAsFileSays) {
  // The control member has an odd size here, so the data member is found only if the padding byte
  // is stepped over.
  const std::string gz = "!<arch>\n" + ar_member("debian-binary", "2.0\n") + ar_member("control.tar.gz", "abc") +
                         ar_member("data.tar.gz", "xy");
  // The even-sized variant, without padding. The names end in a slash, as some archivers write
  // them, and the expected line shows them without it. The compression shown is the data member's,
  // zst, though the control member uses xz.
  const std::string xz = "!<arch>\n" + ar_member("debian-binary", "2.0\n") + ar_member("control.tar.xz/", "abcd") +
                         ar_member("data.tar.zst/", "xy");
  // With no data member, the compression part is left out and the rest of the line stays.
  const std::string cut = "!<arch>\n" + ar_member("debian-binary", "2.0\n") + ar_member("control.tar.gz", "abc");
  const Outcome got = classify({"-b", write_file("pkg-gz.deb", gz), write_file("pkg-xz.deb", xz), write_file("pkg-cut.deb", cut)});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), lines("Debian binary package (format 2.0), with control.tar.gz, data compression gz\n"
                                  "Debian binary package (format 2.0), with control.tar.xz, data compression zst\n"
                                  "Debian binary package (format 2.0), with control.tar.gz\n"));
}

// Tar archives: GNU's magic and POSIX's at 257.
TEST(Values, TarArchivesAsFileSays) {
  // One empty 512-byte header block each; apart from the eight bytes at 257 all is zero, so the
  // magic alone decides the answer.
  std::string posix(512, '\0'), gnu(512, '\0');
  // The literal is split because "\000" would be read as one octal escape. The eight bytes are
  // "ustar", a zero byte and the version "00", where GNU has two spaces and then a zero byte.
  posix.replace(257, 8, "ustar\0" "00"s);
  gnu.replace(257, 8, "ustar  \0"s);
  const Outcome got = classify({"-b", write_file("words-posix.tar", posix), write_file("words-gnu.tar", gnu)});
  EXPECT_EQ(got.out, "POSIX tar archive\nPOSIX tar archive (GNU)\n");
}

TEST(Values, WhatTheSampleDoesNotHoldIsLeftOut) {
  // Values past the file leave out their parts; a gzip file larger than the
  // sample has its size read at its end, past the sample, on the descriptor
  // already open.
  const std::string cut = write_file("values-cut.png", png(72, 27, 8, 6, 0).substr(0, 22));
  // The file is 23 + 8192 + 4 = 8219 bytes, and 39 30 00 00 is 0x3039, or 12345. The trailer that
  // gzip() writes, with its size of 3, now lies near the start and must not be taken for the end.
  // The explicit count of 4 keeps the zero bytes.
  const std::string big =
      write_file("values-big.gz", gzip(0, 0, 0, 3) + std::string(8192, '\0') + std::string("\x39\x30\0\0", 4));
  // The sample is set to 4096 bytes so that the end of the large file is surely outside it. The
  // PNG is cut at 22, in the middle of its height at 20 to 23, so its size is left out whole,
  // along with depth, colour and interlace.
  const Outcome got = classify({"-b", cut, big, "--bytes", "4096"});
  EXPECT_EQ(got.out, "PNG image data\ngzip compressed data, from Unix, original size modulo 2^32 12345\n");
  // The summary counts kinds without their values.
  const std::string other = write_file("values-other.png", png(1, 1, 8, 2, 0));
  // Different in size, depth, colour and interlace from the one before, so the two would be two
  // kinds if the values were part of the name. Both are 33 bytes, which gives one row of 2 files
  // and 66 bytes.
  const std::string third = write_file("values-third.png", png(5, 5, 16, 6, 1));
  const Outcome summary = classify({"--summary", other, third});
  EXPECT_EQ(summary.out, "2\t" + std::to_string(2 * png(1, 1, 8, 2, 0).size()) + "\tPNG image data\n");
}

// Line numbers matter: --explain and the refusals report them.
const char *const values_toml = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[words.os]
3 = "Unix"
0x0b = "NTFS"

[[entry]]
name = "zipped"
kind = "zipped data, level {byte@8 %#04x}"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\037\213'

[[entry]]
name = "zipped name"
parent = "zipped"
adds = ', named "{string(32)@10}"'
FNS_MAGIC_OFFSET = '3'
FNS_MAGIC_TYPE = 'byte&0x08'
FNS_MAGIC_MATCH = '8'

[[entry]]
name = "zipped system"
parent = "zipped"
adds = ", on {byte@9 =os}"

[[entry]]
name = "zipped tail"
parent = "zipped"
adds = ", ends {long-le@(byte@9)+1000 %x}"
)";

TEST(Values, AUsersDatabaseExplainsWhereEachPartCameFrom) {
  const std::string db = write_file("values.toml", values_toml);
  // The three values are picked for the database above: flags with 0x08 pass the test of the
  // name's entry, level 2 is shown as 0x02, and system 3 has words in the table.
  const std::string named = write_file("values-named.gz", gzip(0x08, 0, 2, 3, "a.txt\0"s));
  // The opposite on each point: without flag 0x08 the name's entry fails, and system 42 has no
  // words.
  const std::string other = write_file("values-other.gz", gzip(0, 0, 9, 42));
  const Outcome got = classify({"--db", db, "-b", named, other});
  ASSERT_EQ(got.status, 0) << got.err;
  // When a value cannot be shown, the text around it goes as well: neither ", on " nor ", ends "
  // is left behind in the second line.
  EXPECT_EQ(got.out, "zipped data, level 0x02, named \"a.txt\", on Unix\nzipped data, level 0x09\n");

  const Outcome explained = classify({"--db", db, "--explain", named, other});
  ASSERT_EQ(explained.status, 0) << explained.err;
  // The tail's offset is read from the file itself: byte 9 holds 3, and 3 + 1000 gives bytes 1003
  // to 1006 in a file of 29; for the other file 42 gives 1042 to 1045. An entry can therefore
  // apply and still add nothing, while a failed magic test, as for the name in the second file,
  // shows no value lines.
  const std::vector<std::string> expected = {
      named + ": sample of 29 bytes",
      "  line 7: zipped: applies",
      "  description: line 7: zipped: \"zipped data, level 0x02\"",
      "    {byte@8 %#04x}: read 2, shows \"0x02\"",
      "  addition: line 14: zipped name: applies, adds \", named \"a.txt\"\"",
      "    {string(32)@10}: read \"a.txt\", shows \"a.txt\"",
      "  addition: line 22: zipped system: applies, adds \", on Unix\"",
      "    {byte@9 =os}: read 3, shows \"Unix\"",
      "  addition: line 27: zipped tail: applies, adds \"\"",
      "    {long-le@(byte@9)+1000 %x}: bytes 1003 to 1006 cannot be read: its part is left out",
      named + ": zipped data, level 0x02, named \"a.txt\", on Unix",
      other + ": sample of 23 bytes",
      "  line 7: zipped: applies",
      "  description: line 7: zipped: \"zipped data, level 0x09\"",
      "    {byte@8 %#04x}: read 9, shows \"0x09\"",
      "  addition: line 14: zipped name: magic test failed",
      "  addition: line 22: zipped system: applies, adds \"\"",
      "    {byte@9 =os}: read 42, but table 'os' has no words for 42: its part is left out",
      "  addition: line 27: zipped tail: applies, adds \"\"",
      "    {long-le@(byte@9)+1000 %x}: bytes 1042 to 1045 cannot be read: its part is left out",
      other + ": zipped data, level 0x09",
  };
  EXPECT_EQ(lines(explained.out), expected);

  // --list shows what an addition adds.
  const Outcome listed = classify({"--db", db, "--list"});
  EXPECT_NE(listed.out.find(db + ":14:   zipped name (adds: \", named \"{string(32)@10}\"\")\n"), std::string::npos)
      << listed.out;
}

// Two things are checked for each database: that printing the copy gives the same bytes again, and
// that the copy classifies files as its source does. The first alone would miss something lost in
// the first printing, the second something the sample files do not reach.
TEST(Values, PrintDbReadsBackIntoTheSameAnswers) {
  // The built-in database and a user's, each printed, read back, printed again.
  const std::string db = write_file("values-roundtrip.toml", values_toml);
  const std::vector<std::string> files = {
      write_file("values-rt.png", png(72, 27, 8, 6, 0)), write_file("values-rt.gz", gzip(0x08, 5, 2, 3, "rt\0"s)),
      write_file("values-rt.exe", pe(0x8664, 0x20b, 3, false)), write_file("values-rt.gif", gif("89a", 4, 5))};
  // The empty vector stands for the built-in database: with no --db among the arguments the
  // program uses its own.
  for (const std::vector<std::string> &source : {std::vector<std::string>{}, std::vector<std::string>{"--db", db}}) {
    std::vector<std::string> print = source;
    print.push_back("--print-db");
    const Outcome printed = classify(print);
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The same file name is used in both rounds. That works because every run that reads the copy
    // has ended before the next round overwrites it.
    const std::string copy = write_file("values-printed.toml", printed.out);
    EXPECT_EQ(classify({"--db", copy, "--print-db"}).out, printed.out);
    std::vector<std::string> first = source, second = {"--db", copy};
    first.push_back("-b");
    second.push_back("-b");
    first.insert(first.end(), files.begin(), files.end());
    second.insert(second.end(), files.begin(), files.end());
    const Outcome a = classify(first, in_utc);
    // The two outputs are compared after this check, since two runs failing in the same way would
    // also write equal output.
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(classify(second, in_utc).out, a.out);
  }
}

TEST(Values, TheReaderRefusesABadDescriptionWithItsPlace) {
  const std::string head = "attributes = []\n";
  // Columns start at 1. In kind = 'x, {long@16' the opening brace is the 12th character, so a
  // value without its end is reported where it begins; for %q the place is the q, at 22. Faults of
  // a whole entry are given at its [[entry]], as 2:1 for the gate. Keys are compared as numbers,
  // so 1 and 0x1 are the same one twice.
  const struct {
    std::string text;
    std::string place;  // LINE:COLUMN
    const char *reason;
  } cases[] = {
      {head + "[[entry]]\nname = 'a'\nkind = 'x, {long@16'\n", "4:12", "without its '}'"},
      {head + "[[entry]]\nname = 'a'\nkind = 'x, {long@16 %q}'\n", "4:22", "expected a conversion"},
      {head + "[[entry]]\nname = 'a'\nkind = \"x\\t, {word@1}\"\n", "4:14", "expected what to read"},
      {head + "[[entry]]\nname = 'a'\nkind = 'é, {long@1 =none}'\n", "4:21", "no word table 'none'"},
      {head + "[[entry]]\nname = 'a'\nkind = 'x }'\n", "4:11", "lone '}'"},
      {head + "[words.t]\n1 = 'one'\n0x1 = 'again'\n", "3:1", "gives 1 words twice"},
      {head + "[words.t]\none = 'x'\n", "3:1", "is no number"},
      {head + "[words.t]\n1 = 2\n", "3:5", "must be strings"},
      {head + "words = 3\n", "2:9", "[words.NAME]"},
      {head + "[words]\nt = 3\n", "3:5", "table of numbers to words"},
      {head + "[[entry]]\nname = 'a'\n\n[[entry]]\nname = 'b'\nparent = 'a'\nadds = ', b'\nkind = 'b'\n", "9:8",
       "no kind of its own"},
      {head + "[[entry]]\nname = 'a'\n\n[[entry]]\nname = 'b'\nparent = 'a'\nadds = ', b'\nmime = 'x/y'\n", "9:8",
       "no MIME type"},
      {head + "[[entry]]\nname = 'a'\nadds = ', b'\n", "4:8", "needs a 'parent'"},
      {head + "[[entry]]\nname = 'a'\n\n[[entry]]\nname = 'b'\nparent = 'a'\nadds = ', b'\n\n[[entry]]\nname = "
              "'c'\nparent = 'b'\n",
       "10:1", "what is under an addition adds too"},
      {head + "[[entry]]\nname = 'a'\ngate = true\n\n[[entry]]\nname = 'b'\nparent = 'a'\nadds = ', b'\n", "2:1",
       "gate without children"},
  };
  for (const auto &c : cases) {
    const std::string db = write_file("values-bad.toml", c.text);
    // --list needs the database and no file to classify, so the refusal can come from nothing but
    // reading the database.
    const Outcome got = classify({"--db", db, "--list"});
    EXPECT_EQ(got.status, 2) << c.text;
    // rfind with a start of 0 can match at the beginning only, so this says that the message
    // starts with the program's name, the file and the place. The colon and space after the place
    // keep 4:1 from passing for 4:12.
    EXPECT_EQ(got.err.rfind("fns-classify: " + db + ":" + c.place + ": ", 0), 0u) << c.text << got.err;
    EXPECT_NE(got.err.find(c.reason), std::string::npos) << c.text << got.err;
  }
}

}  // namespace
}  // namespace cli_test
