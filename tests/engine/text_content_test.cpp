// The checks that tell text by what it holds: JSON's grammar on bytes that
// may be cut short, CSV's rows, the lines of a few languages.
#include "engine/describe/text_content.h"

#include "engine/describe/c_language.h"
#include "engine/describe/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::span<const unsigned char> bytes_of(std::string_view s) {
  return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

TEST(TextContent, JsonByItsGrammar) {
  using host::JsonVerdict;
  struct Case {
    std::string text;
    bool whole;
    JsonVerdict verdict;
  };
  const Case cases[] = {
      {"{\"a\": [1, -2.5e+3, true, false, null, \"x\\u00e9\\n\"]}\n", true, JsonVerdict::json},
      {"  [ ]  ", true, JsonVerdict::json},
      {"\"alone\"", true, JsonVerdict::json},
      {"{}", true, JsonVerdict::json},
      // Cut short: a good start is undecided, the whole file is no JSON.
      {"{\"a\": [1, 2", false, JsonVerdict::undecided},
      {"{\"a\": [1, 2", true, JsonVerdict::not_json},
      {"{\"a\": \"open", false, JsonVerdict::undecided},
      {"[1, 2", false, JsonVerdict::undecided},
      // Errors anywhere in the bytes settle it, cut or not.
      {"{\"a\": [1, 2,]}", true, JsonVerdict::not_json},
      {"{\"a\" 1}", false, JsonVerdict::not_json},
      {"{a: 1}", false, JsonVerdict::not_json},
      {"[01]", true, JsonVerdict::not_json},
      {"[1.]", true, JsonVerdict::not_json},
      {"[tru]", true, JsonVerdict::not_json},
      {"[\"a\tb\"]", true, JsonVerdict::not_json},  // a raw control byte in a string
      {"[\"\\q\"]", true, JsonVerdict::not_json},
      {"{\"a\": 1} {\"b\": 2}", true, JsonVerdict::not_json},  // two documents are JSON lines, not JSON
      {"name: corpus\nvalues:\n  - 1\n", true, JsonVerdict::not_json},
      {"", true, JsonVerdict::not_json},
      {"   ", false, JsonVerdict::undecided},
  };
  for (const auto &c : cases) EXPECT_EQ(host::check_json(bytes_of(c.text), c.whole), c.verdict) << c.text;
}

// A sample is a file's first bytes: no start of a good document may be
// taken for a bad one, wherever the cut falls.
TEST(TextContent, EveryStartOfAGoodDocumentIsAGoodStart) {
  const std::string documents[] = {
      "{\"name\": \"corpus\", \"values\": [1, -2.5e-3, 0, true, false, null], \"o\": {\"\\u00e9\\\"\": {}}}",
      "[[], {}, \"a\\/b\", 12345678901234567890, 1E+2]",
  };
  for (const auto &doc : documents) {
    ASSERT_EQ(host::check_json(bytes_of(doc), true), host::JsonVerdict::json) << doc;
    for (std::size_t n = 1; n < doc.size(); ++n)
      EXPECT_NE(host::check_json(bytes_of(std::string_view(doc).substr(0, n)), false), host::JsonVerdict::not_json)
          << doc.substr(0, n);
  }
}

TEST(TextContent, NestingPastTheBoundIsUndecidedNotACrash) {
  const std::string deep(100000, '[');
  EXPECT_EQ(host::check_json(bytes_of(deep), true), host::JsonVerdict::undecided);
  const std::string fits = std::string(256, '[') + std::string(256, ']');
  EXPECT_EQ(host::check_json(bytes_of(fits), true), host::JsonVerdict::json);
}

// Strings are read sixteen bytes at a time: an escape, a control byte, a
// quote or the cut of a sample before, across and after such a step.
TEST(TextContent, JsonStringsWhereverTheirBytesFall) {
  using host::JsonVerdict;
  struct Inside {
    std::string bytes;
    JsonVerdict verdict;
  };
  const Inside insides[] = {
      {"\\n", JsonVerdict::json},     {"\\u00e9", JsonVerdict::json}, {"\\\\", JsonVerdict::json},
      {"\\\"", JsonVerdict::json},   {"\xc3\xa9", JsonVerdict::json}, {"\t", JsonVerdict::not_json},
      {"\x1f", JsonVerdict::not_json}, {"\\q", JsonVerdict::not_json},  {"\\u00g0", JsonVerdict::not_json},
      {"\"x", JsonVerdict::not_json},  // the string ends early, and a byte follows it
  };
  for (std::size_t before = 0; before < 40; ++before) {
    for (const Inside &inside : insides) {
      const std::string doc = "[\"" + std::string(before, 'a') + inside.bytes + std::string(20, 'b') + "\"]";
      EXPECT_EQ(host::check_json(bytes_of(doc), true), inside.verdict) << doc;
      // Cut inside the string, a good start is undecided and a bad one settled.
      for (std::size_t cut = 2; cut < doc.size() - 2; cut += 7) {
        const JsonVerdict expected =
            inside.verdict == JsonVerdict::json || cut <= 2 + before ? JsonVerdict::undecided : JsonVerdict::not_json;
        if (inside.verdict == JsonVerdict::not_json && cut > 2 + before && cut < 2 + before + inside.bytes.size())
          continue;  // the cut falls inside what makes it bad
        EXPECT_EQ(host::check_json(bytes_of(std::string_view(doc).substr(0, cut)), false), expected)
            << doc.substr(0, cut);
      }
    }
  }
}

TEST(TextContent, KindsByTheirLines) {
  struct Case {
    std::string text;
    std::string_view kind;
  };
  const Case cases[] = {
      {"name,size,colour\napple,3,red\npear,4,green\n", "CSV text"},
      {"a,b\n1,2\n", "CSV text"},
      {"\"x, y\",2\n\"z\",3\n", "CSV text"},  // commas inside quotes do not count
      {"This is line 1, and it goes on.\nThis is line 2, and so on.\n", ""},  // prose, not a table
      {"a,b,c\n1,2\n", ""},                                                    // rows that differ
      {"a,b,c\n", ""},                                                         // one row is no table
      {"a,b\n1,2\nthe end\n", ""},                                             // a row without a comma
      {"say \"hi\n1,2\n3,4\n", ""},                                            // an open quote, no comma
      {"import sys\n\n\ndef main():\n    pass\n", "Python source"},
      {"class Store:\n    pass\n", "Python source"},
      {"from os import path\n", "Python source"},
      {"def main\n  puts 1\nend\n", ""},  // Ruby's def has no colon
      {"from here on, words.\n", ""},
      {"import java.util.List;\n", "Java source"},
      {"public class Main {\n}\n", "Java source"},
      {"msgid \"a\"\nmsgstr \"b\"\n", "GNU gettext message catalogue"},
      {"msgid \"a\"\n\nmsgstr \"b\"\n", ""},
      {"msgid \"a\"\nmsgstr \"b\"", ""},  // no LF ends the msgstr line
      {"msgid \"a\"", ""},
      {"x\r\ndef main():\r\n", "Python source"},
      // A line that reaches past the 64 bytes its first letter is found in.
      {"# " + std::string(60, '-') + "\ndef " + std::string(100, 'x') + "(self):\n", "Python source"},
      {"def " + std::string(100, 'x') + "(self):", ""},
      {"just words\n", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(host::text_kind_by_content(bytes_of(c.text)), c.kind) << c.text;
}

TEST(TextContent, WhatCouldBeC) {
  EXPECT_TRUE(host::could_be_c(bytes_of("int x;\n")));
  EXPECT_TRUE(host::could_be_c(bytes_of("#define X 1\n")));
  EXPECT_TRUE(host::could_be_c(bytes_of("// a comment\n")));
  EXPECT_TRUE(host::could_be_c(bytes_of("#include <")));  // cut inside its first line
  EXPECT_FALSE(host::could_be_c(bytes_of("# Title\n\nSee https://example.org\n")));
  EXPECT_FALSE(host::could_be_c(bytes_of("plain words\n")));
}

// The lines are found sixty-four bytes at a time: a line end on either side
// of a block's edge, CR LF split by it, a character of UTF-8 before it, and
// text that ends without an LF.
TEST(TextLines, EachLineWhereverItsEndFalls) {
  struct Case {
    std::string text;
    bool partial;
    std::vector<std::string> lines;
  };
  const std::string x62(62, 'x'), x63(63, 'x'), x64(64, 'x'), x127(127, 'x');
  const Case cases[] = {
      {"", true, {}},
      {"a\nb", false, {"a"}},
      {"a\nb", true, {"a", "b"}},
      {"a\r\nb\r\n", false, {"a", "b"}},
      {"a\rb\n", false, {"a\rb"}},  // a CR inside a line stays
      {"\n\n", true, {"", ""}},
      {x63 + "\ny\n", false, {x63, "y"}},
      {x64 + "\n", false, {x64}},
      {x63 + "\r\n" + "z", true, {x63, "z"}},  // CR last in a block, its LF first in the next
      {x62 + "\xc3\xa9\n", false, {x62 + "\xc3\xa9"}},
      {x127 + "\nz", true, {x127, "z"}},
      {x127 + "\nz", false, {x127}},
      {x64 + x64 + "\n\r", true, {x64 + x64, ""}},  // a last line of a lone CR is empty
  };
  for (const auto &c : cases) {
    std::vector<std::string> seen;
    host::each_line(c.text, [&](std::string_view line) {
      seen.emplace_back(line);
      return true;
    }, c.partial);
    EXPECT_EQ(seen, c.lines) << c.text;
  }
  // It stops when asked to.
  std::vector<std::string> seen;
  host::each_line(x64 + "\nb\nc\n", [&](std::string_view line) {
    seen.emplace_back(line);
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{x64, "b"}));
}

// The words only C++ writes at a line's start, or after its indentation.
TEST(TextLines, CplusplusByTheWordsOpeningALine) {
  struct Case {
    std::string_view line;
    bool cplusplus;
  };
  const Case cases[] = {
      {"namespace a {", true},     {"namespace {", false},   {"namespace", false},      {"  namespace a {", false},
      {"template <class T>", true}, {"template<typename T>", true}, {"template<class T>", false},
      {"using std::string;", true}, {"\tusing x;", false},   {"public:", true},         {"  public:", true},
      {"\t\tprivate:", true},       {" \tprotected:", true},  {"  virtual void f();", true},
      {"\tvirtual\tvoid f();", true}, {"  virtually", false}, {"  publicity", false},    {" \t ", false},
      {"int public: x;", false},    {"\tp", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(host::holds_cplusplus(bytes_of(c.line)), c.cplusplus) << c.line;
    EXPECT_EQ(host::holds_cplusplus(bytes_of("int x;\n" + std::string(c.line) + "\n")), c.cplusplus) << c.line;
  }
}

// A telling line is found after a first line of any length, and only
// within the window each check reads.
TEST(TextLines, ATellingLineWhereverItStarts) {
  for (std::size_t k = 0; k < 200; ++k) {
    const std::string before = std::string(k, 'x') + "\n";
    EXPECT_EQ(host::text_kind_by_content(bytes_of(before + "def main():\n")), "Python source") << k;
    EXPECT_EQ(host::text_kind_by_content(bytes_of(before + "msgid \"a\"\r\nmsgstr \"b\"\r\n")),
              "GNU gettext message catalogue")
        << k;
    EXPECT_TRUE(host::holds_cplusplus(bytes_of(before + "namespace a {\n"))) << k;
    EXPECT_TRUE(host::holds_cplusplus(bytes_of(before + "\tvirtual void f();"))) << k;  // no LF at the end
    EXPECT_FALSE(host::holds_cplusplus(bytes_of(before + "int namespace_a;\n"))) << k;
  }
  // The kinds by their lines read 4 KiB: the line must end inside them.
  const std::string import = "from os import path\n";
  const std::string ends_at_window = std::string(4095 - import.size(), 'x') + "\n" + import;
  ASSERT_EQ(ends_at_window.size(), 4096u);
  EXPECT_EQ(host::text_kind_by_content(bytes_of(ends_at_window)), "Python source");
  EXPECT_EQ(host::text_kind_by_content(bytes_of("x" + ends_at_window)), "");
  // C++ is looked for in 8 KiB: a line cut by their end is looked at as far as it goes.
  const std::string filler = std::string(8192 - 12, 'x') + "\n";
  EXPECT_TRUE(host::holds_cplusplus(bytes_of(filler + "namespace a {\n")));
  EXPECT_FALSE(host::holds_cplusplus(bytes_of("x" + filler + "namespace a {\n")));
}

}  // namespace
