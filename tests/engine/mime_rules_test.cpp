// shared-mime-info's rules one at a time: name patterns into the module's
// patterns, magic matches into the module's tests, and what is refused.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "engine/mimeinfo/mime_glob.h"
#include "engine/mimeinfo/mime_magic.h"

namespace {

using host::convert_glob;
using host::convert_match;
using host::MimeMatch;

struct GlobCase {
  const char *pattern;
  bool case_sensitive;
  const char *module_text;  // empty: refused
};

TEST(MimeGlob, SpeltInTheModulesSyntax) {
  const GlobCase cases[] = {
      {"*.txt", false, "*.[Tt][Xx][Tt]"},
      {"*.C", true, "*.C"},
      {"Makefile", false, "[Mm][Aa][Kk][Ee][Ff][Ii][Ll][Ee]"},
      {"*.[1-3]", false, "*.[1-3]"},
      {"*.[ch]", false, "*.[CHch]"},
      {"*.[a-e]x", true, "*.[a-e]x"},
      {"*.[ab]x", true, "*.[ab]x"},
      {"**.o", true, "*.o"},                 // '**' would miss 'x.o' with the module's star
      {"*.?", true, "*.?"},
      {"a\\*b", true, "a[*]b"},              // an escaped star is a star
      {"x{1}", true, "x[{]1}"},              // '{' would open a brace group
      {"*.[", true, "*.[[]"},                // an unclosed '[' is a '['
      {"*,v", true, "*,v"},                  // ',' and '}' are plain outside groups
      {"*.[!a]", true, ""},                  // no negation
      {"*.[]x]", true, ""},                  // ']' is a member only inside a range
      {"*.[-x]", true, ""},                  // and so is '-'
      {"*.[+--]", true, "*.[+--]"},          // '-' as a range's top
      {"*.[,-]", true, "*.[,--]"},           // two members, the second '-': a range
      {"*.[[-^]", true, "*.[[-^]"},          // ']' inside a range
      {"*.[]\\\\]", true, "*.[\\-]]"},       // ']' as the top of the first range
      {"*.[]a\\\\]", true, "*.[\\-]a]"},     // which may have members after it
      {"*.[]0\\\\]", true, ""},              // but none before it
      // POSIX classes of the C locale, as the sets they stand for.
      {"[[:digit:]]*.foo", true, "[0-9]*.foo"},
      {"*.[[:upper:]]", true, "*.[A-Z]"},
      {"*.[[:upper:]]", false, "*.[A-Za-z]"},
      {"*.[[:lower:]]", true, "*.[a-z]"},
      {"*.[[:alpha:]]", true, "*.[A-Za-z]"},
      {"*.[[:alnum:]]", true, "*.[0-9A-Za-z]"},
      {"*.[[:xdigit:]]", true, "*.[0-9A-Fa-f]"},
      {"x[[:blank:]]", true, "x[\t ]"},
      {"x[[:space:]]", true, "x[\t-\r ]"},
      {"x[[:cntrl:]]", true, "x[\x01-\x1f\x7f]"},
      {"x[[:punct:]]", true, "x[!-.:-@[-`{-~]"},  // no '/' in a base name
      {"x[[:graph:]]", true, "x[!-.0-~]"},
      {"x[[:print:]]", true, "x[ -.0-~]"},
      {"x[[:digit:][:lower:]_]", true, "x[0-9_a-z]"},
      {"x[[:digit:]a-c]", true, "x[0-9a-c]"},
      {"x[[:digit:]-]", true, ""},           // '-' without ','
      {"x[![:digit:]]", true, ""},           // negated
      {"x[[:Digit:]]", true, ""},            // class names are lower case
      {"x[[:foo:]]", true, ""},
      {"x[[:digit:]", true, ""},             // fnmatch matches nothing here
      {"x[[:dig]", true, ""},                // no ':]'
      {"x[[:digit:]-z]", true, ""},          // a range from a class
      {"x[a-[:digit:]]", true, ""},          // a range to one
      {"x[[=a=]]", true, ""},                // equivalence classes
      {"x[[.a.]]", true, ""},                // collating symbols
      {"x[[.-.]]", true, ""},
      {"x[a-", true, ""},                    // fnmatch matches nothing here either
      {"x[a\\", true, ""},                   // nor here
      {"x\\", true, ""},                     // a lone '\' at the end: nor here
      {"x[\\[:digit:]]", true, "x[:[dgit]]"},  // an escaped '[' opens no class
      {"dir/x", true, ""},
      {"", true, ""},
  };
  for (const auto &c : cases) {
    const auto glob = convert_glob(c.pattern, c.case_sensitive);
    EXPECT_EQ(glob.module_text, c.module_text) << c.pattern;
    EXPECT_EQ(glob.refusal.empty(), *c.module_text != '\0') << c.pattern << ": " << glob.refusal;
  }
}

TEST(MimeGlob, PatternsConflictWhenOneNameMatchesBoth) {
  struct Case {
    const char *a, *b;
    bool both;
  };
  const Case cases[] = {
      {"*.ts", "*.TS", true},           // case-insensitive both
      {"*.ts", "*.js", false},
      {"SConscript.*", "*.wkdownload", true},
      {"README*", "*.md", true},
      {"[0-9][0-9].vdr", "ab.vdr", false},
      {"*.tar.gz", "*.gz", true},
      {"core", "*.o", false},
      {"a*b*c", "*x*", true},
  };
  for (const auto &c : cases) {
    const auto a = convert_glob(c.a, false), b = convert_glob(c.b, false);
    EXPECT_EQ(host::globs_intersect(a, b), c.both) << c.a << " / " << c.b;
    EXPECT_EQ(host::globs_intersect(b, a), c.both) << c.b << " / " << c.a;
  }
}

MimeMatch match(const char *type, const char *value, const char *offset, const char *mask = "") {
  MimeMatch m;
  m.type = type;
  m.value = value;
  m.offset = offset;
  m.mask = mask;
  return m;
}

struct TestCase {
  MimeMatch match;
  // The chain of tests, each "offset +range type match"; empty: refused.
  std::vector<std::string> chain;
};

std::string spell(const host::ModuleTest &t) {
  return std::to_string(t.offset) + " +" + std::to_string(t.range) + " " + t.type + " " + t.match;
}

TEST(MimeMagic, EachTypeBecomesTheModulesTests) {
  const bool little = std::endian::native == std::endian::little;
  const TestCase cases[] = {
      {match("string", "\\x7fELF", "0"), {"0 +0 string \\177ELF"}},
      {match("string", "a\\\\b\\n\\101\\tz", "4"), {"4 +0 string a\\\\b\\012A\\011z"}},
      {match("string", "<html", "0:256"), {"0 +256 string <html"}},
      {match("byte", "0x7f", "3"), {"3 +0 byte 0x7f"}},
      {match("byte", "8", "1", "0x0c"), {"1 +0 byte&0xc 0x8"}},
      {match("big16", "0xcafe", "0"), {"0 +0 short 0xcafe"}},
      {match("big32", "0xcafebabe", "0", "0xffff0000"), {"0 +0 long&0xffff0000 0xcafe0000"}},
      // Little-endian: value and mask byte-swapped into big-endian tests.
      {match("little16", "0x0102", "4", "0xff0f"), {"4 +0 short&0xfff 0x201"}},
      {match("little32", "0x464e5349", "0"), {"0 +0 long 0x49534e46"}},
      {match("little32", "0x12345678", "0:8", "0xffff"), {"0 +8 long&0xffff0000 0x78560000"}},
      {match("host16", "0x4854", "0"), {little ? "0 +0 short 0x5448" : "0 +0 short 0x4854"}},
      // A zero byte or a mask: a number test up to four bytes, else a chain.
      {match("string", "\\0\\0\\1\\0", "0"), {"0 +0 long 0x100"}},
      {match("string", "PK", "2:4", "0xffdf"), {"2 +2 short&0xffdf 0x504b"}},
      {match("string", "Z\\0Z", "8"), {"8 +0 string Z", "9 +0 short 0x5a"}},
      {match("string", "MASK", "0", "0xffdfffdf"), {"0 +0 long&0xffdfffdf 0x4d41534b"}},
      {match("string", "ABCDEFGH", "0", "0xffffffff00ffffff"), {"0 +0 string ABCD", "4 +0 long&0xffffff 0x464748"}},
      {match("string", "AB\\0\\0", "0", "0xffff0000"), {"0 +0 long&0xffff0000 0x41420000"}},
      // Bytes the mask ignores at the end must still be there.
      {match("string", "ABCD\\0\\0", "0", "0xffffffff0000"), {"0 +0 string ABCD", "5 +0 byte <0"}},
      // Refused.
      {match("string", "AB\\0\\0CDEF", "0:16"), {}},
      {match("string", "WIDE", "0:70000"), {}},
      {match("big64", "1", "0"), {}},
      {match("string", "OK", "x"), {}},
      {match("string", "OK", "9:3"), {}},
      {match("byte", "0x100", "0"), {}},
      {match("big16", "zz", "0"), {}},
      {match("byte", "0", "0", "0"), {}},
      {match("string", "ABC", "0", "0xffff"), {}},
  };
  for (const auto &c : cases) {
    const auto converted = convert_match(c.match);
    std::vector<std::string> chain;
    for (const auto &t : converted.chain) chain.push_back(spell(t));
    EXPECT_EQ(chain, c.chain) << c.match.type << " " << c.match.value << " at " << c.match.offset;
    EXPECT_EQ(converted.refusal.empty(), !c.chain.empty()) << converted.refusal;
  }
}

TEST(MimeMagic, ANestedMatchThatCannotBeExpressedTakesItsParentAlong) {
  MimeMatch parent = match("string", "GOOD", "0");
  parent.children.push_back(match("big16", "0x0101", "4"));
  parent.children.push_back(match("big16", "zz", "4"));
  parent.children.back().line = 7;
  const auto converted = convert_match(parent);
  EXPECT_FALSE(converted.refusal.empty());
  EXPECT_TRUE(converted.chain.empty());
  EXPECT_EQ(converted.line, 7);

  parent.children.pop_back();
  const auto kept = convert_match(parent);
  EXPECT_TRUE(kept.refusal.empty());
  ASSERT_EQ(kept.children.size(), 1U);
  EXPECT_EQ(spell(kept.children[0].chain.at(0)), "4 +0 short 0x101");
}

TEST(MimeMagic, EscapesAreDecodedThenWrittenAsTheModuleReadsThem) {
  EXPECT_EQ(host::decode_mime_string("\\x41\\102\\n\\\\\\q"), std::string("AB\n\\q"));
  EXPECT_EQ(host::decode_mime_string("\\0"), std::string(1, '\0'));
  EXPECT_EQ(host::decode_mime_string("\\x4g"), "\x04g");
  // Three octal digits always, so that a digit after them stays a digit.
  EXPECT_EQ(host::module_escapes(std::string("\x01") + "7'\\\x7f\xff"), "\\0017'\\\\\\177\\377");
}

}  // namespace
