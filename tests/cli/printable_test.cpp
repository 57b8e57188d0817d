// Names written as text lines show them: the printable ASCII before the
// first other byte is taken in steps of sixteen bytes, then of eight, so
// each kind of byte is tried at every place in and around those steps.
#include "cli/report/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string octal(unsigned char byte) {
  std::string out = "\\";
  out += static_cast<char>('0' + ((byte >> 6U) & 7U));
  out += static_cast<char>('0' + ((byte >> 3U) & 7U));
  out += static_cast<char>('0' + (byte & 7U));
  return out;
}

std::string printable(const std::string &text) {
  std::string out;
  cli::append_printable(out, text);
  return out;
}

TEST(Printable, EachKindOfByteIsFoundWhereverItFallsInTheSteps) {
  // The bounds of printable ASCII and the bytes just past them; a byte from
  // 0x80 alone is no UTF-8.
  const struct {
    unsigned char byte;
    bool shown;
  } bytes[] = {{0x01, false}, {0x09, false}, {0x0a, false}, {0x1f, false}, {0x20, true}, {0x21, true},
               {0x7e, true},  {0x7f, false}, {0x80, false}, {0xa0, false}, {0xff, false}};
  for (const auto &b : bytes) {
    for (std::size_t before = 0; before <= 34; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{9}}) {
        const std::string text = std::string(before, 'a') + static_cast<char>(b.byte) + std::string(after, 'z');
        const std::string shown = b.shown ? std::string(1, static_cast<char>(b.byte)) : octal(b.byte);
        EXPECT_EQ(printable(text), std::string(before, 'a') + shown + std::string(after, 'z'))
            << "byte " << static_cast<int>(b.byte) << " after " << before;
      }
    }
  }
}

TEST(Printable, PrintableTextIsKeptWholeAndUtf8AfterItIsStillJudged) {
  EXPECT_EQ(printable(""), "");
  EXPECT_EQ(printable("/usr/share/doc/README"), "/usr/share/doc/README");
  // A printable character after eight ASCII bytes, and one that is not.
  EXPECT_EQ(printable("12345678caf\xc3\xa9"), "12345678caf\xc3\xa9");
  EXPECT_EQ(printable("12345678\xc2\x85!"), "12345678\\302\\205!");
  std::string out = "kept: ";
  cli::append_printable(out, "x\x7fy");
  EXPECT_EQ(out, "kept: x\\177y");
}

}  // namespace
