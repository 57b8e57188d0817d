// The text classifier on its own: which encoding, which line terminators,
// and the edges of its scan of 64 bytes at a time.
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/text/utf8.h"

namespace {

using namespace std::string_literals;
using host::Encoding;
using host::TextClass;

TextClass of(const std::string &bytes) {
  return host::classify_text({reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()});
}

struct Case {
  const char *what;
  std::string bytes;
  Encoding encoding;
  bool crlf, cr, lf, executable;
};

const Case cases[] = {
    {"nothing", "", Encoding::empty, false, false, false, false},
    {"ASCII lines", "one\ntwo\n", Encoding::ascii, false, false, true, false},
    {"the usual controls", "\a\b\t\v\f\x1b[0m\n", Encoding::ascii, false, false, true, false},
    {"DEL", "a\x7f\n", Encoding::binary, false, false, false, false},
    {"a zero byte", "a\0b"s, Encoding::binary, false, false, false, false},
    {"a zero byte after a long line", std::string(100, 'x') + "\0"s, Encoding::binary, false, false, false, false},
    // A CR ending a block of sixteen bytes, then a block of printable
    // bytes, or one holding a later LF, or one that starts with the LF.
    {"CR at the end of a block", "123456789abcdef\r" "0123456789abcdef", Encoding::ascii, false, true, false, false},
    {"CR, then LF later in the next block", "123456789abcdef\r" "0123456789abcd\nf", Encoding::ascii, false, true,
     true, false},
    {"CR LF across two blocks", "123456789abcdef\r" "\n123456789abcdef", Encoding::ascii, true, false, false, false},
    {"tabs and LFs only, in whole blocks", "\tone\ttwo\tthree\n\tfour\tfive\tsix\n", Encoding::ascii, false, false,
     true, false},
    {"a control byte late in a whole block", "0123456789abcde\x01", Encoding::binary, false, false, false, false},
    {"a high byte late in a whole block", "0123456789abcde\xa9", Encoding::iso8859, false, false, false, false},
    {"CR as the last byte", "abc\r", Encoding::ascii, false, true, false, false},
    {"all three", "a\r\nb\rc\n", Encoding::ascii, true, true, true, false},
    {"interpreter line", "#!/bin/sh\n", Encoding::ascii, false, false, true, true},
    {"'#!' later on", " #!/bin/sh\n", Encoding::ascii, false, false, true, false},
    {"UTF-8", "caf\xc3\xa9\n", Encoding::utf8, false, false, true, false},
    {"UTF-8, four bytes", "\xf0\x9f\x98\x80", Encoding::utf8, false, false, false, false},
    {"UTF-8 cut off at the end", "ab\xe2\x82", Encoding::utf8, false, false, false, false},
    {"UTF-8 with a byte-order mark", "\xef\xbb\xbf#!x\n", Encoding::utf8_bom, false, false, true, true},
    {"overlong UTF-8", "\xc0\xaf", Encoding::iso8859, false, false, false, false},
    {"a UTF-8 surrogate", "\xed\xa0\x80", Encoding::extended_ascii, false, false, false, false},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", Encoding::extended_ascii, false, false, false, false},
    {"a lone continuation byte", "a\xa9 b", Encoding::iso8859, false, false, false, false},
    {"Latin-1", "caf\xe9\r\n", Encoding::iso8859, true, false, false, false},
    {"C1 bytes", "\x93quoted\x94\n", Encoding::extended_ascii, false, false, true, false},
    {"a control byte among high bytes", "\xe9\x01", Encoding::binary, false, false, false, false},
    {"UTF-16LE", "\xff\xfe#\0!\0\r\0\n\0"s, Encoding::utf16le, true, false, false, true},
    {"UTF-16BE", "\xfe\xff\0h\0\n"s, Encoding::utf16be, false, false, true, false},
    {"UTF-16LE, a surrogate pair", "\xff\xfe\x3d\xd8\x00\xde"s, Encoding::utf16le, false, false, false, false},
    {"UTF-16LE, a lone low surrogate", "\xff\xfe\x00\xdeh\0"s, Encoding::binary, false, false, false, false},
    {"UTF-16LE, a zero code unit", "\xff\xfeh\0\0\0"s, Encoding::binary, false, false, false, false},
    {"UTF-16LE, an odd last byte", "\xff\xfeh\0i"s, Encoding::utf16le, false, false, false, false},
    {"a byte-order mark alone", "\xff\xfe", Encoding::utf16le, false, false, false, false},
    // UTF-32's little-endian mark is UTF-16's and two NULs.
    {"UTF-32LE", "\xff\xfe\0\0h\0\0\0\r\0\0\0\n\0\0\0"s, Encoding::utf32le, true, false, false, false},
    {"UTF-32BE", "\0\0\xfe\xff\0\0\0h\0\0\0\n"s, Encoding::utf32be, false, false, true, false},
    {"UTF-32LE, a partial last unit", "\xff\xfe\0\0h\0\0\0i\0"s, Encoding::utf32le, false, false, false, false},
    {"UTF-32LE, a surrogate", "\xff\xfe\0\0\x00\xd8\0\0"s, Encoding::binary, false, false, false, false},
    {"UTF-32LE, beyond U+10FFFF", "\xff\xfe\0\0\0\0\x11\0"s, Encoding::binary, false, false, false, false},
    {"UTF-32LE, a zero code point", "\xff\xfe\0\0h\0\0\0\0\0\0\0"s, Encoding::binary, false, false, false, false},
};

TEST(TextClass, EncodingsAndLineTerminators) {
  for (const Case &c : cases) {
    const TextClass got = of(c.bytes);
    EXPECT_EQ(got.encoding, c.encoding) << c.what;
    if (!got.is_text()) continue;
    EXPECT_EQ(got.crlf, c.crlf) << c.what;
    EXPECT_EQ(got.cr, c.cr) << c.what;
    EXPECT_EQ(got.lf, c.lf) << c.what;
    EXPECT_EQ(got.executable, c.executable) << c.what;
  }
}

TEST(TextClass, DescriptionsAndCharsets) {
  const struct {
    TextClass text;
    const char *description;
    const char *charset;
  } descriptions[] = {
      {{Encoding::ascii, false, false, true}, "ASCII text", "us-ascii"},
      {{Encoding::ascii}, "ASCII text, with no line terminators", "us-ascii"},
      {{Encoding::ascii, true, false, false, true}, "ASCII text executable, with CRLF line terminators", "us-ascii"},
      {{Encoding::utf8, true, false, true}, "Unicode text, UTF-8 text, with CRLF, LF line terminators", "utf-8"},
      {{Encoding::utf8_bom, false, true, false}, "Unicode text, UTF-8 (with BOM) text, with CR line terminators",
       "utf-8"},
      {{Encoding::utf16le, false, false, true}, "Unicode text, UTF-16, little-endian text", "utf-16le"},
      {{Encoding::utf16be, false, true, true}, "Unicode text, UTF-16, big-endian text, with CR, LF line terminators",
       "utf-16be"},
      // file(1) says nothing of UTF-32's lines.
      {{Encoding::utf32le, true, false, true}, "Unicode text, UTF-32, little-endian", "utf-32le"},
      {{Encoding::utf32be, false, false, false}, "Unicode text, UTF-32, big-endian", "utf-32be"},
      {{Encoding::iso8859, false, false, true}, "ISO-8859 text", "iso-8859-1"},
      {{Encoding::extended_ascii, true, true, true}, "Non-ISO extended-ASCII text, with CRLF, CR, LF line terminators",
       "unknown-8bit"},
      {{Encoding::binary}, "", "binary"},
      {{Encoding::empty}, "", "binary"},
  };
  for (const auto &c : descriptions) {
    EXPECT_EQ(c.text.description(), c.description);
    EXPECT_EQ(c.text.charset(), c.charset) << c.description;
  }
}

TEST(TextClass, SampleContentWorksItOutOnceAndTakesANullSampleAsEmpty) {
  const unsigned char bytes[] = {'h', 'i', '\n'};
  const host::SampleContent content(bytes, 3);
  EXPECT_EQ(&content.text(), &content.text());
  EXPECT_EQ(content.text().encoding, Encoding::ascii);
  const host::SampleContent none(nullptr, 12);
  EXPECT_EQ(none.length(), 0);
  EXPECT_EQ(none.text().encoding, Encoding::empty);
}

// The longest line counted the plain way, a character at a time: what the
// classifier's runs of 64 bytes must give for every line over 300.
std::size_t longest_by_hand(const std::string &bytes, bool utf8) {
  std::size_t longest = 0, line = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' || b == '\r') {
      longest = std::max(longest, line);
      line = 0;
    } else if (!utf8 || (b & 0xc0U) != 0x80U) {
      ++line;
    }
  }
  return std::max(longest, line);
}

TEST(TextClass, LongLinesAreCountedInCharactersWhereverTheyFallInTheScan) {
  std::mt19937 random(64);
  int long_ones = 0;
  const std::string pieces[] = {"a", "\t", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\n", "\r\n", "\r"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const bool latin1 = round % 5 == 0;
    const std::size_t length = 200 + random() % 3000;
    // A line's end every 300 pieces or so, or every 30.
    const std::size_t ends_one_in = round % 2 == 0 ? 300 : 30;
    while (text.size() < length) {
      std::string piece;
      if (random() % ends_one_in == 0) {
        piece = pieces[5 + random() % 3];
      } else {
        const std::size_t pick = random() % 100;
        piece = pick < 75 ? pieces[0] : pick < 80 ? pieces[1] : pieces[2 + random() % 3];
      }
      text += latin1 && static_cast<unsigned char>(piece[0]) >= 0x80 ? std::string("\xe9") : piece;
    }
    const TextClass got = of(text);
    ASSERT_TRUE(got.is_text()) << round;
    const bool utf8 = got.encoding == Encoding::utf8;
    const std::size_t expected = longest_by_hand(text, utf8);
    if (expected > host::long_line) {
      ++long_ones;
      EXPECT_EQ(got.longest_line, expected) << round;
    } else {
      EXPECT_LE(got.longest_line, host::long_line) << round;
    }
  }
  // The texts made hold long lines often enough for the comparison to bite.
  EXPECT_GT(long_ones, 100);
}

TEST(TextClass, TheFirstBlockLooksLikeTextExactlyWhenItIsText) {
  // Every byte, alone and in the middle of a block of letters, and random
  // blocks of mostly text: the quick look and the classifier agree.
  std::mt19937 random(7);
  std::vector<std::string> samples;
  for (int b = 0; b < 256; ++b) {
    samples.emplace_back(1, static_cast<char>(b));
    samples.push_back(std::string(40, 'a') + static_cast<char>(b) + std::string(40, 'b'));
  }
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(1 + random() % 200, 'x');
    for (char &c : bytes) c = static_cast<char>(random() % 50 == 0 ? random() : 'a' + random() % 26);
    samples.push_back(bytes);
  }
  samples.push_back("\xff\xfeh\0i\0"s);
  samples.push_back("\xfe\xff\0h\0\1"s);
  for (const std::string &sample : samples) {
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char *>(sample.data()), sample.size());
    for (const host::TextVectors vectors : {host::TextVectors::widest, host::TextVectors::baseline})
      EXPECT_EQ(host::looks_like_text(bytes, vectors), host::classify_text(bytes, vectors).is_text())
          << sample.size() << " vectors " << static_cast<int>(vectors);
  }
}

}  // namespace

// The whole class worked out the plain way, a byte at a time, for the
// single-byte views: what the classifier's masks of 64 bytes must give.
TextClass by_hand(const std::string &sample) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sample[i]); };
  const std::size_t n = sample.size();
  const bool bom = sample.rfind("\xef\xbb\xbf", 0) == 0;
  const std::size_t start = bom ? 3 : 0;
  TextClass out;
  bool high = false, c1 = false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = byte(i);
    const bool text_control = (b >= 0x07 && b <= 0x0d) || b == 0x1b;
    if ((b < 0x20 && !text_control) || b == 0x7f) return TextClass{Encoding::binary};
    high = high || b >= 0x80;
    c1 = c1 || (b >= 0x80 && b < 0xa0);
    out.escapes = out.escapes || b == 0x1b;
    out.overstriking = out.overstriking || b == 0x08;
    if (b == '\n') (i > 0 && byte(i - 1) == '\r' ? out.crlf : out.lf) = true;
    if (b == '\r' && (i + 1 == n || byte(i + 1) != '\n')) out.cr = true;
  }
  // UTF-8, a character cut off by the end allowed.
  bool utf8 = true;
  for (std::size_t i = start; i < n && utf8;) {
    const host::Utf8Lead shape = byte(i) < 0x80 ? host::Utf8Lead{0, 0, 0} : host::utf8_lead(byte(i));
    if (byte(i) >= 0x80 && shape.continuation == 0) utf8 = false;
    for (std::size_t k = 1; k <= shape.continuation && utf8 && i + k < n; ++k) {
      const unsigned char c = byte(i + k);
      utf8 = k == 1 ? c >= shape.low && c <= shape.high : c >= 0x80 && c <= 0xbf;
    }
    i += 1 + shape.continuation;
  }
  out.encoding = !high ? Encoding::ascii
                 : utf8 ? (bom ? Encoding::utf8_bom : Encoding::utf8)
                 : c1   ? Encoding::extended_ascii
                        : Encoding::iso8859;
  out.executable = n >= start + 2 && sample.compare(start, 2, "#!") == 0;
  const bool in_characters = out.encoding == Encoding::utf8 || out.encoding == Encoding::utf8_bom;
  out.longest_line = longest_by_hand(sample.substr(start), in_characters);
  return out;
}

TEST(TextClass, AgreesWithAByteAtATimeClassifierOnMixedText) {
  std::mt19937 random(2026);
  // Plain runs long enough to fill the classifier's runs of 64 bytes (and
  // to make lines very long), the line ends, the controls text may hold,
  // UTF-8 of every length, Latin-1 and C1 bytes, broken sequences, and now
  // and then a byte that makes the sample binary.
  const std::string pieces[] = {
      std::string(40, 'a'), std::string(100, 'b'), "x", "\t", "\n", "\r\n", "\r", "\x1b[1m", "\b_", "\a\v\f",
      "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe9", "\x93", "\xa9", "\xc3", "\xe2\x82", "\xed\xa0\x80",
      "\xe0\x80\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\xf5\x80", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf",
  };
  const std::string binary[] = {"\0"s, "\x01", "\x7f", "\x1f"};
  int texts = 0, long_lines = 0, utf8 = 0, crs = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string sample;
    if (round % 7 == 0) sample = "\xef\xbb\xbf";
    if (round % 5 == 0) sample += "#!";
    // Each sample draws on a few of the pieces only, so that some are pure
    // ASCII, some pure UTF-8, some LF only.
    const std::size_t kinds = 2 + random() % (std::size(pieces) - 1);
    const std::size_t length = random() % 5000;
    while (sample.size() < length) {
      if (random() % 4000 == 0) sample += binary[random() % std::size(binary)];
      const std::size_t pick = random() % kinds;
      sample += pieces[pick < 2 ? pick : random() % kinds];
    }
    const TextClass expected = by_hand(sample);
    if (expected.is_text()) {
      ++texts;
      utf8 += expected.encoding == Encoding::utf8 || expected.encoding == Encoding::utf8_bom;
      crs += expected.cr;
      long_lines += expected.longest_line > host::long_line;
    }
    // With the widest vectors the processor has, and with the baseline ones.
    for (const host::TextVectors vectors : {host::TextVectors::widest, host::TextVectors::baseline}) {
      const TextClass got = host::classify_text(
          {reinterpret_cast<const unsigned char *>(sample.data()), sample.size()}, vectors);
      const int which = static_cast<int>(vectors);
      ASSERT_EQ(got.encoding, expected.encoding) << round << " vectors " << which;
      if (!expected.is_text()) continue;
      EXPECT_EQ(got.crlf, expected.crlf) << round << " vectors " << which;
      EXPECT_EQ(got.cr, expected.cr) << round << " vectors " << which;
      EXPECT_EQ(got.lf, expected.lf) << round << " vectors " << which;
      EXPECT_EQ(got.escapes, expected.escapes) << round << " vectors " << which;
      EXPECT_EQ(got.overstriking, expected.overstriking) << round << " vectors " << which;
      EXPECT_EQ(got.executable, expected.executable) << round << " vectors " << which;
      if (expected.longest_line > host::long_line) {
        EXPECT_EQ(got.longest_line, expected.longest_line) << round << " vectors " << which;
      } else {
        EXPECT_LE(got.longest_line, host::long_line) << round << " vectors " << which;
      }
    }
  }
  // Enough of every kind for the comparison to bite.
  EXPECT_GT(texts, 1000);
  EXPECT_GT(long_lines, 300);
  EXPECT_GT(utf8, 200);
  EXPECT_GT(crs, 300);
}

TEST(TextClass, ALongUtf8LineIsCountedInCharactersWhenItEndsAmongAsciiBytes) {
  // 350 two-byte characters, then 100 ASCII bytes and the LF in a run of 64
  // ASCII bytes: file(1) says "with very long lines (450)", not the 800 bytes.
  std::string text;
  for (int i = 0; i < 350; ++i) text += "\xc3\xa9";
  text += std::string(100, 'a') + "\n" + std::string(200, 'b') + "\n";
  const TextClass got = of(text);
  EXPECT_EQ(got.encoding, Encoding::utf8);
  EXPECT_EQ(got.longest_line, 450U);
  EXPECT_EQ(got.description(), "Unicode text, UTF-8 text, with very long lines (450)");
}

TEST(TextClass, AUtf8LineIsCountedInCharactersAcrossAnyNumberOfPlainRuns) {
  // A line of two-byte characters that goes on in plain ASCII for none to
  // several whole runs of 64 bytes before its LF (plain runs one after
  // another are taken together), then a shorter line and a longer ASCII one.
  for (const std::size_t ascii : {std::size_t{10}, std::size_t{64}, std::size_t{130}, std::size_t{300}}) {
    for (const std::size_t characters : {std::size_t{1}, std::size_t{31}, std::size_t{200}}) {
      std::string text;
      for (std::size_t i = 0; i < characters; ++i) text += "\xc3\xa9";
      text += std::string(ascii, 'a') + "\n" + std::string(20, 'c') + "\n";
      const std::size_t first = characters + ascii;
      for (const std::size_t last : {std::size_t{0}, first - 1, first + 1}) {
        const std::string sample = text + std::string(last, 'd') + "\n";
        const std::size_t longest = std::max(first, last);
        for (const host::TextVectors vectors : {host::TextVectors::widest, host::TextVectors::baseline}) {
          const TextClass got = host::classify_text(
              {reinterpret_cast<const unsigned char *>(sample.data()), sample.size()}, vectors);
          EXPECT_EQ(got.encoding, Encoding::utf8) << characters << " characters, " << ascii << " ASCII";
          EXPECT_TRUE(got.lf && !got.cr && !got.crlf);
          // Only very long lines are measured exactly.
          if (longest > host::long_line) {
            EXPECT_EQ(got.longest_line, longest) << characters << " characters, " << ascii << " ASCII, " << last;
          } else {
            EXPECT_LE(got.longest_line, host::long_line);
          }
        }
      }
    }
  }
}

TEST(TextClass, Utf8SequencesAcrossTheRunsOf64BytesAreCheckedWhole) {
  // Each sequence placed so that it starts a few bytes before a run's end,
  // right at it, or just after, with text after it; the leads whose next
  // byte has a narrower range among them, in range and out of it.
  const struct {
    std::string bytes;
    bool utf8;
  } sequences[] = {
      {"\xc3\xa9", true},          {"\xe2\x82\xac", true},      {"\xf0\x9f\x98\x80", true},
      {"\xe0\xa0\x80", true},      {"\xed\x9f\xbf", true},      {"\xf0\x90\x80\x80", true},
      {"\xf4\x8f\xbf\xbf", true},  {"\xe0\x80\x80", false},     {"\xed\xa0\x80", false},
      {"\xf0\x80\x80\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xc3" "A", false},
      {"\xe2\x82" "A", false},     {"\xf0\x9f\x98" "A", false}, {"\xc1\xbf", false},
  };
  for (const auto &sequence : sequences) {
    for (std::size_t before = 58; before <= 66; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
        const std::string sample = std::string(before, 'a') + sequence.bytes + std::string(after, 'b');
        const TextClass expected = by_hand(sample);
        ASSERT_EQ(expected.encoding == Encoding::utf8, sequence.utf8) << before;
        for (const host::TextVectors vectors : {host::TextVectors::widest, host::TextVectors::baseline}) {
          const TextClass got = host::classify_text(
              {reinterpret_cast<const unsigned char *>(sample.data()), sample.size()}, vectors);
          EXPECT_EQ(got.encoding, expected.encoding)
              << "sequence " << &sequence - sequences << ", " << before << " bytes before, " << after << " after";
        }
      }
    }
  }
}

// Where the scan changes pace: a run that is not plain (a CR, a character
// of UTF-8, an escape, a CR LF split by the runs' edge) at the end of a
// block of plain runs or just past it, plain runs after it, and the last
// bytes, which fill no whole run, after any of these; and a line that the
// end of a 64 KiB window cuts.
TEST(TextClass, WherePlainRunsStopAndStartAgain) {
  const std::string marks[] = {"\r", "\r\n", "\n", "\xc3\xa9", "\xe2\x82\xac", "\x1b", "\xe9", "\xc3", "\r\xc3\xa9", "\xc3\xa9\r"};
  for (const std::size_t before : {0, 1, 62, 63, 64, 65, 127, 191, 255, 256, 257, 319, 320, 640}) {
    for (const std::string &mark : marks) {
      for (const std::size_t plain_after : {0, 63, 64, 256, 400}) {
        for (const std::size_t last : {0, 1, 5, 62, 63}) {
          std::string sample = std::string(before, 'a') + mark + std::string(plain_after, 'b');
          if (plain_after >= 64) sample[sample.size() - 30] = '\n';
          sample += std::string(last, 'c');
          const TextClass expected = by_hand(sample);
          for (const host::TextVectors vectors : {host::TextVectors::widest, host::TextVectors::baseline}) {
            const TextClass got = host::classify_text(
                {reinterpret_cast<const unsigned char *>(sample.data()), sample.size()}, vectors);
            const std::string where = std::to_string(before) + " before, mark " + std::to_string(&mark - marks) +
                                      ", " + std::to_string(plain_after) + " after, " + std::to_string(last) +
                                      " last, vectors " + std::to_string(static_cast<int>(vectors));
            ASSERT_EQ(got.encoding, expected.encoding) << where;
            EXPECT_EQ(got.description(), expected.description()) << where;
          }
        }
      }
    }
  }
  // A window of 64 KiB that ends inside a very long line, with no LF after it.
  std::string window = std::string(1000, 'a') + "\n" + std::string(20000, 'b') + "\n";
  window += std::string(65536 - window.size(), 'c');
  const TextClass got = of(window);
  EXPECT_EQ(got.encoding, Encoding::ascii);
  EXPECT_EQ(got.longest_line, 65536U - 21002U);
  EXPECT_EQ(got.description(), "ASCII text, with very long lines (44534)");
}
