// Escapes of string match texts, converted directly: the whole output,
// including what follows a zero byte, and the length reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/entry/convert_str.h"

namespace {

using namespace std::string_literals;

struct escape_case {
  const char *text;
  std::string out;  // every byte written before the terminator, zero bytes included
};

const escape_case escape_cases[] = {
    {"", ""s},
    {"plain", "plain"s},
    // The one-letter controls, and letters that are no control here.
    {"\\b", "\x08"s},
    {"\\f", "\x0c"s},
    {"\\n", "\x0a"s},
    {"\\r", "\x0d"s},
    {"\\t", "\x09"s},
    {"\\v", "\x0b"s},
    {"\\a", "a"s},
    {"\\e", "e"s},
    {"\\B", "B"s},
    {"\\N", "N"s},
    // Octal: the digit and at most two more, low 8 bits kept.
    {"\\0", "\0"s},
    {"\\00", "\0"s},
    {"\\000", "\0"s},
    {"\\0000", "\0"
               "0"s},
    {"\\7", "\x07"s},
    {"\\77", "\x3f"s},
    {"\\101", "A"s},
    {"\\1234", "S4"s},
    {"\\377", "\xff"s},
    {"\\400", "\0"s},
    {"\\401", "\x01"s},
    {"\\777", "\xff"s},
    {"\\18", "\x01"
             "8"s},
    {"\\19", "\x01"
             "9"s},
    {"\\1a", "\x01"
             "a"s},
    {"\\8", "8"s},
    {"\\9", "9"s},
    // Hexadecimal: at most three digits, low 8 bits kept; none gives 0.
    {"\\x41", "A"s},
    {"\\x4", "\x04"s},
    {"\\xa", "\x0a"s},
    {"\\xAFG", "\xaf"
               "G"s},
    {"\\xabcd", "\xbc"
                "d"s},
    {"\\xfff", "\xff"s},
    {"\\x100", "\0"s},
    {"\\x1000", "\0"
                "0"s},
    {"\\x", "\0"s},
    {"\\xg", "\0"
             "g"s},
    {"\\x\\x41", "\0"
                 "A"s},
    {"\\X41", "X41"s},
    // Any other character stands for itself.
    {"\\\\", "\\"s},
    {"\\\\n", "\\n"s},
    {"\\\\\\\\", "\\\\"s},
    {"\\\"", "\""s},
    {"\\'", "'"s},
    {"\\q", "q"s},
    {"\\ ", " "s},
    {"\\\xff", "\xff"s},
    {"\xfe\\\x80", "\xfe\x80"s},
    // A trailing backslash yields nothing.
    {"\\", ""s},
    {"ab\\", "ab"s},
    {"\\t\\", "\t"s},
    // Escapes one after another and among plain bytes.
    {"\\177ELF", "\x7f"
                 "ELF"s},
    {"\\101\\102", "AB"s},
    {"a\\tb\\nc", "a\tb\nc"s},
    {"ab\\0cd", "ab\0cd"s},
};

TEST(ConvertStr, EscapeTable) {
  constexpr std::size_t guard = 16;
  for (const auto &c : escape_cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const std::size_t room = std::strlen(c.text) + 1;
    // The output must fit the input's length plus 1; bytes beyond stay put.
    std::vector<char> out(room + guard, '\x5a');
    const std::size_t length = fns::convert_str(c.text, out.data());
    ASSERT_LE(c.out.size() + 1, room);
    EXPECT_EQ(std::string(out.data(), c.out.size()), c.out);
    EXPECT_EQ(out[c.out.size()], '\0') << "terminator";
    EXPECT_EQ(length, std::strlen(c.out.c_str())) << "the length counts up to the first zero byte";
    EXPECT_EQ(std::string(out.data() + room, guard), std::string(guard, '\x5a')) << "written past the room";
  }
}

TEST(ConvertStr, EveryByteAfterABackslash) {
  // Only b f n r t v, the octal digits and 'x' are escapes; every other byte
  // stands for itself.
  const std::string controls = "bfnrtv";
  for (int c = 1; c < 256; ++c) {
    if (controls.find(static_cast<char>(c)) != std::string::npos || (c >= '0' && c <= '7') || c == 'x') continue;
    SCOPED_TRACE(c);
    const char text[] = {'\\', static_cast<char>(c), 'z', '\0'};
    char out[sizeof text];
    EXPECT_EQ(fns::convert_str(text, out), 2u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), c);
    EXPECT_EQ(out[1], 'z');
    EXPECT_EQ(out[2], '\0');
  }
}

TEST(ConvertStr, EveryThreeDigitOctalEscape) {
  for (int value = 0; value < 0777 + 1; ++value) {
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o9", value);
    SCOPED_TRACE(text);
    char out[sizeof text];
    const std::size_t length = fns::convert_str(text, out);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), value & 0xff);
    EXPECT_EQ(out[1], '9');
    EXPECT_EQ(length, (value & 0xff) == 0 ? 0u : 2u);
  }
}

}  // namespace
