// Descriptions with values: what each read, format and table gives on
// bytes written here, the parts a missing value leaves out, and the texts
// the parser refuses, with the byte it points at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/describe/description.h"

namespace {

using host::Description;
using host::DescriptionError;

host::WordTables tables() {
  host::WordTables t;
  auto colour = std::make_shared<host::WordTable>();
  colour->name = "colour";
  colour->words = {{2, "/color RGB"}, {6, "/color RGBA"}};
  colour->has_default = true;
  t.emplace("colour", colour);
  auto os = std::make_shared<host::WordTable>();
  os->name = "os";
  os->words = {{3, "Unix"}, {0x8664, "x86-64"}};
  t.emplace("os", os);
  return t;
}

std::string render(const std::string &text, const std::string &bytes, std::optional<std::uint64_t> size = std::nullopt,
                   bool *first_kept = nullptr) {
  auto parsed = host::parse_description(text, tables());
  if (auto *bad = std::get_if<DescriptionError>(&parsed)) return "refused at " + std::to_string(bad->at) + ": " + bad->reason;
  const host::SampleSource source(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), size);
  std::string out;
  const bool kept = std::get<Description>(parsed).render(source, "ASCII text", out);
  if (first_kept != nullptr) *first_kept = kept;
  return out;
}

using namespace std::string_literals;

// Bytes 0..15 of a made-up header, each width read in both byte orders.
const std::string header("\x01\x02\x03\x04\x05\x06\x07\x08\xff\xfe\x00\x10\x80\x00\x00\x00", 16);

TEST(Values, NumbersOfEveryWidthInBothByteOrders) {
  const struct {
    const char *text;
    const char *says;
  } cases[] = {
      {"x, {byte@0}", "x, 1"},
      {"x, {short@0}", "x, 258"},
      {"x, {short-be@0}", "x, 258"},
      {"x, {short-le@0}", "x, 513"},
      {"x, {long@0}", "x, 16909060"},
      {"x, {long-le@0}", "x, 67305985"},
      {"x, {quad@0 %#x}", "x, 0x102030405060708"},
      {"x, {quad-le@0 %#x}", "x, 0x807060504030201"},
      {"x, {short@1}", "x, 515"},  // any offset, aligned or not
      {"x, {byte@8 %d}", "x, -1"},  // %d is signed in the value's own width
      {"x, {byte@8 %u}", "x, 255"},
      {"x, {short-le@8 %d}", "x, -257"},
      {"x, {long-le@12 %d}", "x, 128"},
      {"x, {long@12 %d}", "x, -2147483648"},
      {"x, {byte@11 %x}", "x, 10"},
      {"x, {byte@11 %X}", "x, 10"},
      {"x, {byte@9 %X}", "x, FE"},
      {"x, {byte@11 %o}", "x, 20"},
      {"x, {byte@11 %#o}", "x, 020"},
      {"x, {byte@0 %05d}", "x, 00001"},
      {"x, {byte@0 %-3d}|", "x, 1  |"},
      {"x, {byte@0 %+d}", "x, +1"},
      {"x, {byte@0 %.3d}", "x, 001"},
      {"x, {short@8&0x00f0 %#x}", "x, 0xf0"},
      {"x, {short-le@8&0xff00 %#x}", "x, 0xfe00"},
  };
  for (const auto &c : cases) EXPECT_EQ(render(c.text, header), c.says) << c.text;
}

TEST(Values, OffsetsFromTheEndAndReadFromTheFile) {
  // The byte at 0 says where a short lies; the long at 4 (little-endian) too.
  const std::string bytes("\x08\x00\x00\x00\x02\x00\x00\x00\x12\x34\x56\x78", 12);
  EXPECT_EQ(render("x, {short@(byte@0)}", bytes), "x, 4660");
  EXPECT_EQ(render("x, {short@(byte@0)+2}", bytes), "x, 22136");
  EXPECT_EQ(render("x, {byte@(long-le@4)-2 %#x}", bytes), "x, 0x8");
  EXPECT_EQ(render("x, {byte@(byte@(byte@4)) %#x}", bytes), "x, 0x8") << "an offset read at an offset read";
  // From the end: only when the file's size is known.
  EXPECT_EQ(render("x, {long-le@-4 %#x}", bytes, 12), "x, 0x78563412");
  EXPECT_EQ(render("x, {long-le@-4 %#x}", bytes), "x");
  EXPECT_EQ(render("x, {long-le@-4 %#x}", bytes, 2), "x") << "a file shorter than the offset";
  // A file larger than the sample: its end lies past what can be read.
  EXPECT_EQ(render("x, {long-le@-4}", bytes, 100000), "x");
  // An offset read from the file that points before the start.
  EXPECT_EQ(render("x, {byte@(byte@4)-3}", bytes), "x");
}

TEST(Values, StringsUpToATerminatorOrALength) {
  const std::string bytes("GIF89a\x01\x00name\0rest\nline\n", 23);
  const struct {
    const char *text;
    const char *says;
  } cases[] = {
      {"x, {string(3)@3}", "x, 89a"},          // a length
      {"x, {string@8}", "x, name"},            // up to a zero byte
      {"x, {string(2)@8}", "x, na"},
      {"x, {string('\\n')@13}", "x, rest"},    // up to a byte of its own
      {"x, {string('\\x0a')@18}", "x, line"},
      {"x, {string(byte@6)@8}", "x, n"},       // a length read from the file
      {"x, {string(short-le@6)@13}", "x, r"},
      {"x, {string@20}", "x, ne\\012"},         // cut off where the bytes end: what is there
      {"x, was \"{string@8}\", {string@99}", "x, was \"name\""},  // none of its bytes: left out
      {"x, {string@8 %6s}|", "x,   name|"},
      {"x, {string@8 %-6s}|", "x, name  |"},
      {"x, {string@8 %.2s}", "x, na"},
      // At most a length, up to a byte of its own or a zero byte, after the
      // terminators it starts with: the first line that holds something.
      {"x, {string(3,'\\n')@8}", "x, nam"},
      {"x, {string(9,'\\n')@8}", "x, name"},
      {"x, {string(9,'\\n')@17}", "x, line"},
  };
  for (const auto &c : cases) EXPECT_EQ(render(c.text, bytes), c.says) << c.text;
  // A string may hold any byte but its terminator: "\n" and zero bytes too,
  // shown as file(1) shows bytes outside printable ASCII.
  EXPECT_EQ(render("x, {string('\\n')@8}", bytes), "x, name\\000rest");
  EXPECT_EQ(render("x, {string@0}", "Gr\xc3\xbc\xc3\x9f" "e\x7f"s), "x, Gr\\303\\274\\303\\237e\\177");
  // A first line that holds nothing is no value: its part is left out.
  EXPECT_EQ(render("x, {string(9,'\\n')@0}, y", "\n\n\0abc"s), "x, y");
}

TEST(Values, WordTablesAndDates) {
  const std::string bytes("\x06\x03\x05\x64\x86\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80", 17);
  EXPECT_EQ(render("PNG, 8-bit{byte@0 =colour}", bytes), "PNG, 8-bit/color RGBA");
  EXPECT_EQ(render("PNG, 8-bit{byte@2 =colour}", bytes), "PNG, 8-bit") << "the table's default";
  EXPECT_EQ(render("gzip, from {byte@1 =os}, end", bytes), "gzip, from Unix, end");
  EXPECT_EQ(render("gzip, from {byte@2 =os}, end", bytes), "gzip, end") << "no words, no default: its part is left out";
  EXPECT_EQ(render("PE, {short-le@3 =os}", bytes), "PE, x86-64");
  // Dates as file(1) shows them, in the local time zone.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string times("\x05\x00\x00\x00\x7f\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00", 16);
  EXPECT_EQ(render("x, {long-le@0 date}", times), "x, Thu Jan  1 00:00:05 1970");
  EXPECT_EQ(render("x, {long@4 date}", times), "x, Tue Jan 19 03:14:07 2038");
  EXPECT_EQ(render("x, {byte@0 date}", times), "x, Thu Jan  1 00:00:05 1970");
  EXPECT_EQ(render("x, {quad-le@8 date}", times), "x, Thu Jan  1 00:00:00 1970");
}

TEST(Values, AMissingValueLeavesOutItsPartAndOnlyIt) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x48\0\0\0\x1b\x08\x06\0\0\0", 29);
  const std::string kind = "PNG image data, {long@16} x {long@20}, {byte@24}-bit{byte@25 =colour}, {byte@28 =os}";
  EXPECT_EQ(render(kind, png), "PNG image data, 72 x 27, 8-bit/color RGBA");
  EXPECT_EQ(render(kind, png.substr(0, 22)), "PNG image data");
  EXPECT_EQ(render(kind, png.substr(0, 26)), "PNG image data, 72 x 27, 8-bit/color RGBA");
  EXPECT_EQ(render(kind, png.substr(0, 25)), "PNG image data, 72 x 27") << "the colour's byte is missing";
  // An addition's text starts with ", ": left out whole, or kept whole.
  EXPECT_EQ(render(", was \"{string@10}\"", "\x1f\x8b\x08\x08\0\0\0\0\0\x03name\0"s), ", was \"name\"");
  EXPECT_EQ(render(", was \"{string@10}\"", "\x1f\x8b\x08\x08"s), "");
  // The first part: whether it was kept tells the engine to fall back on the entry's name.
  bool kept = true;
  EXPECT_EQ(render("PE{byte@99}, for MS Windows", "MZ", std::nullopt, &kept), "for MS Windows");
  EXPECT_FALSE(kept);
  EXPECT_EQ(render("PE{byte@0 %x}, for MS Windows", "MZ", std::nullopt, &kept), "PE4d, for MS Windows");
  EXPECT_TRUE(kept);
}

TEST(Values, BracesTextAndThePlainKind) {
  EXPECT_EQ(render("a {{b}} c", ""), "a {b} c");
  EXPECT_EQ(render("script, {text}", ""), "script, ASCII text");
  auto parsed = host::parse_description("PNG image data, {long@16} x {long@20}, {{x}}", tables());
  const Description &d = std::get<Description>(parsed);
  EXPECT_TRUE(d.has_values());
  EXPECT_FALSE(d.has_text());
  std::string plain;
  EXPECT_TRUE(d.render_plain("", plain));
  EXPECT_EQ(plain, "PNG image data, {x}");
  EXPECT_EQ(host::escape_description("a{b}c"), "a{{b}}c");
  EXPECT_EQ(render(host::escape_description("odd {name}, too"), ""), "odd {name}, too");
}

TEST(Values, TheParserRefusesWithTheByteItPointsAt) {
  const struct {
    const char *text;
    std::size_t at;
    const char *reason;  // a part of the reason
  } cases[] = {
      {"x {long@16", 2, "without its '}'"},
      {"x }", 2, "lone '}'"},
      {"x, {word@1}", 4, "expected what to read"},
      {"x, {byte-le@1}", 4, "no byte order"},
      {"x, {long 16}", 8, "'@'"},
      {"x, {long@}", 9, "an offset"},
      {"x, {long@0x}", 9, "an offset"},
      {"x, {long@99999999999999999}", 9, "too large"},
      {"x, {long@1 %q}", 12, "a conversion"},
      {"x, {long@1 %s}", 11, "a number is shown with"},
      {"x, {string@1 %d}", 13, "a string is shown with %s"},
      {"x, {long@1 %99d}", 11, "at most 64"},
      {"x, {long@1 =nothing}", 12, "no word table 'nothing'"},
      {"x, {string@1 =os}", 3, "shows a number"},
      {"x, {string@1 date}", 3, "not a string"},
      {"x, {long@1 soon}", 11, "how to show"},
      {"x, {string(0)@1}", 11, "from 1 to 1024"},
      {"x, {string('ab')@1}", 11, "one byte"},
      {"x, {string('\\q')@1}", 11, "unknown escape"},
      {"x, {long(3)@1}", 8, "only a string"},
      {"x, {long@(string@1)}", 10, "read as a number"},
      {"x, {long@(long@(long@(long@(long@(long@1)))))}", 34, "nest at most 4"},
      {"x, {string@1&0xff}", 12, "only a number"},
      {"x, {long@1&ff}", 11, "hexadecimal"},
      {"x, {long@1 %d", 3, "without its '}'"},
  };
  for (const auto &c : cases) {
    auto parsed = host::parse_description(c.text, tables());
    const auto *bad = std::get_if<DescriptionError>(&parsed);
    ASSERT_NE(bad, nullptr) << c.text;
    EXPECT_EQ(bad->at, c.at) << c.text << ": " << bad->reason;
    EXPECT_NE(bad->reason.find(c.reason), std::string::npos) << c.text << ": " << bad->reason;
  }
}

}  // namespace
