// build: the record it makes of an entry's attributes, the block layout and
// length, and refused magic types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "tests/module/loaded/module_fixture.h"

namespace {

using fns_test::attributes;
using fns_test::built;
using fns_test::files_entry;
using fns_test::printable;

// Drives the loaded module's build operation with made-up entries and checks the returned block
// down to its bytes. A test fills a files_entry with attributes, its build() returns a built
// holding the result, the block and its length, and the test compares the record's pointers with
// positions inside that block. Those positions count from record_size, because what the record
// points at lies behind it: the pattern first, then the match text, then a compiled program. The
// result is asserted before the record is read, since a refused build stores no block.
constexpr std::size_t record_size = sizeof(fns::match_record);

// One numeric or absent magic test with the record fields it must give. Offset, type and match
// have to be set together; if one is missing, the five expected fields are all 0, whatever the
// others hold.
struct record_case {
  const char *what;
  attributes in;
  // Signed, so "-4" stays -4. The prefix picks the base: "0x20" gives 32 and "010" gives 8.
  int32_t offset;
  // 1 for byte, 2 for short, 3 for long; 0 means the record has no magic test.
  int32_t type;
  // An '&' in the type decides the mask even when nothing follows it: "long&" with a separate mask
  // of 0xf gives 0, while "long" with the same mask gives 0xf.
  uint32_t mask;
  // The low 32 bits of the number read: "-1" becomes 0xffffffff and "0x100000001" becomes 1. Text
  // without a number gives 0.
  uint32_t value;
  // 0 stands for no operator as well as for '='. One character at most is taken as the operator,
  // so "<=5" gives 2 and leaves "=5", which has no number and yields the value 0.
  int32_t op;
};

// Numeric and absent magic tests; a pattern is never set here.
const record_case record_cases[] = {
    {"no attributes at all", {}, 0, 0, 0, 0, 0},
    {"type and match without offset",
     {.type = "long", .mask = "0xf", .match = "^5"}, 0, 0, 0, 0, 0},
    {"offset and type without match", {.offset = "4", .type = "long", .mask = "0xf"}, 0, 0, 0, 0, 0},
    {"offset and match without type", {.offset = "4", .mask = "0xf", .match = "^5"}, 0, 0, 0, 0, 0},
    {"unknown type without offset is never read", {.type = "bogus", .match = "1"}, 0, 0, 0, 0, 0},
    {"byte", {.offset = "0", .type = "byte", .match = "7"}, 0, 1, 0, 7, 0},
    {"short", {.offset = "1", .type = "short", .match = "7"}, 1, 2, 0, 7, 0},
    {"long", {.offset = "2", .type = "long", .match = "7"}, 2, 3, 0, 7, 0},
    {"mask after '&' wins over FNS_MAGIC_MASK",
     {.offset = "0", .type = "long&0xf00", .mask = "0xf", .match = "0"}, 0, 3, 0xf00, 0, 0},
    {"FNS_MAGIC_MASK without '&'", {.offset = "0", .type = "long", .mask = "0xf", .match = "0"}, 0, 3, 0xf, 0, 0},
    {"empty mask after '&' gives no mask",
     {.offset = "0", .type = "long&", .mask = "0xf", .match = "0"}, 0, 3, 0, 0, 0},
    {"octal mask after '&'", {.offset = "0", .type = "byte&017", .match = "0"}, 0, 1, 017, 0, 0},
    {"short, mask, '^'", {.offset = "0", .type = "short", .mask = "0xf0", .match = "^5"}, 0, 2, 0xf0, 5, 4},
    {"'=' is skipped", {.offset = "0", .type = "byte", .match = "=9"}, 0, 1, 0, 9, 0},
    {"'>' is operator 1", {.offset = "0", .type = "byte", .match = ">5"}, 0, 1, 0, 5, 1},
    {"'<' is operator 2", {.offset = "0", .type = "byte", .match = "<5"}, 0, 1, 0, 5, 2},
    {"'&' is operator 3", {.offset = "0", .type = "byte", .match = "&0x80"}, 0, 1, 0, 0x80, 3},
    {"'^' is operator 4", {.offset = "0", .type = "byte", .match = "^5"}, 0, 1, 0, 5, 4},
    {"hexadecimal value", {.offset = "0", .type = "long", .match = "0x10"}, 0, 3, 0, 16, 0},
    {"octal value", {.offset = "0", .type = "long", .match = "0777"}, 0, 3, 0, 0777, 0},
    {"a sign is no operator", {.offset = "0", .type = "long", .match = "-1"}, 0, 3, 0, 0xffffffff, 0},
    {"only one operator character", {.offset = "0", .type = "long", .match = "<=5"}, 0, 3, 0, 0, 2},
    {"blank before the number", {.offset = "0", .type = "long", .match = "> 12"}, 0, 3, 0, 12, 1},
    {"no number", {.offset = "0", .type = "long", .match = "x"}, 0, 3, 0, 0, 0},
    {"top bit set", {.offset = "0", .type = "long", .match = "0x80000000"}, 0, 3, 0, 0x80000000, 0},
    {"all ones", {.offset = "0", .type = "long", .mask = "0xffffffff", .match = "4294967295"},
     0, 3, 0xffffffff, 0xffffffff, 0},
    {"beyond 32 bits keeps the low bits", {.offset = "0", .type = "long", .match = "0x100000001"}, 0, 3, 0, 1, 0},
    {"hexadecimal offset", {.offset = "0x20", .type = "byte", .match = "0"}, 32, 1, 0, 0, 0},
    {"octal offset", {.offset = "010", .type = "byte", .match = "0"}, 8, 1, 0, 0, 0},
    {"negative offset is kept", {.offset = "-4", .type = "byte", .match = "0"}, -4, 1, 0, 0, 0},
    {"offset text without a number", {.offset = "", .type = "byte", .match = "0"}, 0, 1, 0, 0, 0},
};

// A numeric value lives in the record itself, so with no pattern either the block has to end
// exactly where the record does. A longer block would mean that build had appended a text nobody
// asked for.
TEST(Build, RecordFieldsFromAttributes) {
  for (const auto &c : record_cases) {
    SCOPED_TRACE(c.what);
    files_entry e{c.in};
    built b = e.build();
    ASSERT_EQ(b.result, 0);
    ASSERT_TRUE(b.block_stored);
    const fns::match_record &r = b.record();
    EXPECT_EQ(r.pattern, nullptr);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.mask, c.mask);
    EXPECT_EQ(r.value.number, c.value);
    EXPECT_EQ(r.op, c.op);
    EXPECT_EQ(b.length, static_cast<int32_t>(record_size));
  }
}

// Checks the block layout with both texts present. The pattern takes 4 bytes with its terminator;
// the match text starts as seven characters, but its octal escape shrinks to one byte, leaving 5
// with the terminator. Together they make the 9 bytes after the record.
TEST(Build, ObjectFileEntryLaysOutRecordPatternAndText) {
  files_entry e{{.filename = "*.o", .offset = "0", .type = "string", .match = "\\177ELF"}};
  built b = e.build();
  ASSERT_EQ(b.result, 0);
  const fns::match_record &r = b.record();
  EXPECT_EQ(b.length, static_cast<int32_t>(record_size + 9));
  EXPECT_EQ(r.type, 4);
  EXPECT_EQ(r.offset, 0);
  EXPECT_EQ(r.op, 0);
  EXPECT_EQ(r.mask, 0u);
  EXPECT_EQ(r.pattern, b.bytes() + record_size) << "the pattern is copied right after the record";
  // Compares with memcmp, as a string comparison would stop at the zero after the pattern. The
  // literal is split after \x7f because the E that follows is a hexadecimal digit and would be
  // read into the escape.
  EXPECT_EQ(std::memcmp(b.bytes() + record_size, "*.o\0\x7f" "ELF\0", 9), 0)
      << printable(std::string(b.bytes() + record_size, 9));
  // Three pattern characters and their terminator put the text at 4.
  EXPECT_EQ(reinterpret_cast<const char *>(r.value.text), b.bytes() + record_size + 4);
}

// No gap is kept for a missing pattern: its pointer is null and the text moves up to the first
// byte after the record, so "PK" adds 3 bytes in all.
TEST(Build, StringTextFollowsTheRecordWhenThereIsNoPattern) {
  files_entry e{{.offset = "3", .type = "string", .match = "PK"}};
  built b = e.build();
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.record().pattern, nullptr);
  EXPECT_EQ(b.length, static_cast<int32_t>(record_size + 3));
  EXPECT_EQ(reinterpret_cast<const char *>(b.record().value.text), b.bytes() + record_size);
  EXPECT_STREQ(b.bytes() + record_size, "PK");
  EXPECT_EQ(b.record().offset, 3);
}

// The pattern follows the record; a pattern of flat brace groups is
// followed by its spellings, whose layout is build's own, and which match
// uses: names the spellings must take and refuse show they are there.
TEST(Build, PatternOnlyAndEmptyPattern) {
  // Each row gives a pattern, whether its spellings are stored with it, and one name on either
  // side of the match.
  struct {
    const char *pattern;
    bool spelled;
    const char *takes;
    const char *refuses;
  } cases[] = {{"*.{c,h}", true, "x.h", "x.o"},
               {"{a,b}x{1,2}", true, "bx2", "bx3"},
               {"?{a,b}", true, "zb", "zc"},
               {"", false, "", "a"},
               {"{,b}", true, "", "a"},
               {"[a-z]*", false, "q1", "1q"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    files_entry e{{.filename = c.pattern}};
    built b = e.build();
    ASSERT_EQ(b.result, 0);
    ASSERT_NE(b.record().pattern, nullptr) << "an empty pattern is still a pattern";
    EXPECT_EQ(b.record().pattern, b.bytes() + record_size);
    EXPECT_STREQ(b.record().pattern, c.pattern);
    // Whether spelled out or plain, these patterns must not be sent down the compiled path as
    // well.
    EXPECT_EQ(b.record().program, nullptr) << "no compiled form for a pattern that does not need one";
    // For "*.{c,h}" this is 7 characters and a terminator, so 8 bytes past the record.
    const std::size_t pattern_end = record_size + std::strlen(c.pattern) + 1;
    if (c.spelled) {
      // The spellings start right at the pattern's end, without padding. Their size is left open,
      // so the length is only required to grow.
      EXPECT_EQ(reinterpret_cast<const char *>(b.record().spellings), b.bytes() + pattern_end);
      EXPECT_GT(b.length, static_cast<int32_t>(pattern_end));
    } else {
      EXPECT_EQ(b.record().spellings, nullptr);
      EXPECT_EQ(b.length, static_cast<int32_t>(pattern_end));
    }
    EXPECT_EQ(b.record().type, 0);
    // With a count of 1 only the name is tested; 0 means the entry applies and 1 that it does not.
    EXPECT_EQ(fns_test::run_match(b.block.get(), 1, c.takes).result, 0);
    EXPECT_EQ(fns_test::run_match(b.block.get(), 1, c.refuses).result, 1);
  }
}

// A pattern that needs the general walk is compiled once, here: its
// automaton follows the texts at the next 4-byte boundary, and the length
// covers it exactly.
TEST(Build, GeneralPatternsCarryTheirCompiledForm) {
  // Every pattern here is paired with a string test, so the program has to find its place behind
  // two texts rather than one.
  for (const char *pattern : {"a*{,}", "{a,{b,c}}*", "[a-]{x,]y}", "*{a,{b,c}}d"}) {
    SCOPED_TRACE(pattern);
    files_entry e{{.filename = pattern, .offset = "0", .type = "string", .match = "AB"}};
    built b = e.build();
    ASSERT_EQ(b.result, 0);
    const fns::compiled_pattern *program = b.record().program;
    ASSERT_NE(program, nullptr);
    // The 3 is "AB" with its terminator, the 1 before it the pattern's terminator.
    const std::size_t texts_end = record_size + std::strlen(pattern) + 1 + 3;
    const std::size_t at = static_cast<std::size_t>(reinterpret_cast<const char *>(program) - b.bytes());
    // Adding 3 and clearing the two low bits rounds up to a multiple of 4. For "a*{,}" the texts
    // take 6 + 3 = 9 bytes, so after a record whose size is a multiple of 4 the program starts 12
    // bytes past it.
    EXPECT_EQ(at, (texts_end + 3) & ~std::size_t{3});
    EXPECT_EQ(b.record().spellings, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(b.record().value.text), "AB");
    // The program's header, its states and its extra 32-bit words follow one another, and nothing
    // may trail them.
    EXPECT_EQ(static_cast<std::size_t>(b.length), at + sizeof(fns::compiled_pattern) +
                                                       program->state_count * sizeof(fns::program_state) +
                                                       program->extra_count * sizeof(uint32_t));
    // The start is an index into the states, so it must lie below their count.
    EXPECT_LT(program->start, program->state_count);
  }
}

// If the record pointed at the host's strings instead of at copies in the block, the replacements
// below would show through or leave it dangling.
TEST(Build, BlockKeepsItsOwnCopiesOfTheHostTexts) {
  files_entry e{{.filename = "*.o", .offset = "0", .type = "string", .match = "ELF"}};
  built b = e.build();
  ASSERT_EQ(b.result, 0);
  // The host may change or drop its values once build has returned.
  e.set("FNS_FILENAME", "*.zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
  e.set("FNS_MAGIC_MATCH", "XYZXYZXYZXYZXYZXYZXYZXYZXYZXYZXYZXYZ");
  EXPECT_STREQ(b.record().pattern, "*.o");
  EXPECT_STREQ(reinterpret_cast<const char *>(b.record().value.text), "ELF");
}

// Both blocks are alive at once, so their addresses must differ, and each pattern pointer must
// lead into its own block, not into a shared one.
TEST(Build, EachCallYieldsAnIndependentBlock) {
  files_entry e{{.filename = "*.o"}};
  built a = e.build();
  built b = e.build();
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(b.result, 0);
  EXPECT_NE(a.block.get(), b.block.get());
  EXPECT_EQ(a.record().pattern, a.bytes() + record_size);
  EXPECT_EQ(b.record().pattern, b.bytes() + record_size);
}

struct escape_case {
  const char *match;
  std::string stored;  // the converted text, up to its first zero byte
};

// An octal escape takes up to three digits and a hexadecimal one also up to three, and the low
// byte is kept. So "\\1234" is octal 123, 'S', followed by '4', and "\\xabcd" is 0xabc cut to
// 0xbc, followed by 'd'. A backslash before another character drops out, and one at the very end
// vanishes.
const escape_case escape_cases[] = {
    {"\\101", "A"},
    {"\\1234", "S4"},
    {"\\777", "\xff"},
    {"\\18", "\x01" "8"},
    {"\\x41", "A"},
    {"\\xAFG", "\xaf" "G"},
    {"\\xabcd", "\xbc" "d"},
    {"\\x004", "\x04"},
    {"a\\xg", "a"},
    {"\\q", "q"},
    {"\\\\", "\\"},
    {"\\8", "8"},
    {"\\9\\a\\'", "9a'"},
    {"\\b\\f\\n\\r\\t\\v", "\b\f\n\r\t\v"},
    {"ab\\0cd", "ab"},
    {"ab\\", "ab"},
    {"a\\x", "a"},
    {"", ""},
    {"\\", ""},
    {"plain text, no escapes", "plain text, no escapes"},
    {"\\x7f\\x45LF", "\x7f" "ELF"},
};

TEST(Build, StringMatchTextEscapes) {
  for (const auto &c : escape_cases) {
    SCOPED_TRACE(printable(c.match));
    files_entry e{{.offset = "0", .type = "string", .match = c.match}};
    built b = e.build();
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(b.record().type, 4);
    const auto *text = reinterpret_cast<const char *>(b.record().value.text);
    ASSERT_EQ(text, b.bytes() + record_size);
    EXPECT_EQ(printable(text), printable(c.stored));
    // The length stops at the first zero byte, whoever wrote it: "ab\\0cd" counts as "ab" and a
    // terminator, 3 bytes, with "cd" left out.
    EXPECT_EQ(b.length, static_cast<int32_t>(record_size + c.stored.size() + 1));
  }
}

// For a string the '>' is part of the text to find. Read as a number test, the same match would
// give operator 1 and value 5.
TEST(Build, StringTypeReadsNoOperatorAndNoMask) {
  files_entry e{{.offset = "0", .type = "string", .mask = "0xff", .match = ">5"}};
  built b = e.build();
  ASSERT_EQ(b.result, 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(b.record().value.text), ">5");
  EXPECT_EQ(b.record().op, 0);
}

struct refused_case {
  std::string type;
};

// Names must fit exactly, in case and in blanks, once the part from '&' on is cut off. An empty
// type counts as given and is refused, unlike an absent one, which merely leaves the entry without
// a magic test.
const refused_case refused_cases[] = {
    {"String"},
    {"bytes"},
    {"byte "},
    {" byte"},
    {"LONG"},
    {""},
    {"str"},
    {"strings"},
    {"bytes&0xff"},
    {"&0xff"},
    {"long &0xff"},
    // 28 characters before '&' pass the length limit and fail the name test;
    // 29 fail the limit itself. Either way the whole text is reported.
    {std::string(28, 'l') + "&0x1"},
    {std::string(29, 'l') + "&0x1"},
    {std::string(40, 'x')},
};

TEST(Build, UnknownTypeWritesTheOneMessageAndStoresNothing) {
  for (const auto &c : refused_cases) {
    SCOPED_TRACE(printable(c.type));
    // Offset and match are set as well, since without them build would never look at the type.
    files_entry e{{.filename = "*.o", .offset = "0", .type = c.type, .mask = "1", .match = "1"}};
    built b;
    const std::string message = fns_test::capture_stderr([&] { b = e.build(); });
    EXPECT_EQ(b.result, 1);
    EXPECT_FALSE(b.block_stored);
    // The length still holds -99, so build did not write to it.
    EXPECT_EQ(b.length, -99) << "length stored on failure";
    // The message quotes the type with its mask, so "bytes&0xff" is reported whole although only
    // "bytes" was looked up.
    EXPECT_EQ(message, "Unknown magic type " + c.type + "\n");
  }
}

TEST(Build, AcceptedTypesWriteNothing) {
  // The type's name ends at the first '&'. What follows may be empty, another '&' or several
  // masks, and none of it makes the type unknown.
  for (const char *type : {"string", "byte", "short", "long", "long&0xff", "byte&", "short&&", "short&0xff&0xf0&"}) {
    SCOPED_TRACE(type);
    files_entry e{{.offset = "0", .type = type, .match = "1"}};
    built b;
    const std::string message = fns_test::capture_stderr([&] { b = e.build(); });
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(message, "");
  }
}

TEST(Build, NamespaceWithoutTheAttributesGivesAnEmptyRecord) {
  // The namespace knows none of the names: every id is 0 and every value null.
  files_entry e{{}, {"OTHER"}};
  // Gives the entry one real value, which must not end up in the record.
  e.set("OTHER", "*.c");
  built b = e.build();
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.record().pattern, nullptr);
  EXPECT_EQ(b.record().type, 0);
  EXPECT_EQ(b.length, static_cast<int32_t>(record_size));
}

}  // namespace
