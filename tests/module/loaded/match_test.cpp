// match: argument counts, base names, the magic test of every type and
// operator, and samples at the edges of their length.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/module/loaded/module_fixture.h"

namespace {

using fns_test::applies;
using fns_test::attributes;
using fns_test::built;
using fns_test::files_entry;
using fns_test::run_match;

// Builds an entry and keeps its block for the test's lifetime.
struct compiled {
  explicit compiled(const attributes &in) : entry(in), result(entry.build()) {
    // A constructor cannot use ASSERT, which returns a value-less failure from the function, so a
    // failed build is recorded and the test goes on.
    EXPECT_EQ(result.result, 0);
  }
  // The pointer is borrowed from result and is valid only as long as this object lives.
  const void *block() const { return result.block.get(); }
  // This must stay declared before result: members are initialised in declaration order, and
  // result is made by calling build on entry.
  files_entry entry;
  built result;
};

TEST(MatchCount, ZeroDoesNotApplyAndNegativeCountsComeBack) {
  // An entry without any attribute has no name pattern and no magic test, so a refusal below can
  // only come from the count.
  compiled any{{}};
  struct {
    int32_t argc;
    int32_t result;
  } cases[] = {{0, 1}, {-1, -1}, {-2, -2}, {INT32_MIN, INT32_MIN}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argc);
    auto outcome = run_match(any.block(), c.argc, "a.c");
    EXPECT_EQ(outcome.result, c.result);
    // Besides the return value, the caller's result slot must keep its old content when the entry
    // does not apply.
    EXPECT_TRUE(outcome.untouched);
    // Nothing is read for these counts, not even the name or the block.
    outcome = fns_test::run_match(nullptr, c.argc, nullptr);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_TRUE(outcome.untouched);
  }
}

TEST(MatchCount, BelowThreeSkipsTheMagicTest) {
  // The octal escape \177 is the byte 0x7f, so the pattern asks for the four bytes 7f 45 4c 46 at
  // offset 0.
  compiled elf{{.filename = "*.o", .offset = "0", .type = "string", .match = "\\177ELF"}};
  const unsigned char text[] = "text";
  for (int32_t argc : {1, 2}) {
    SCOPED_TRACE(argc);
    // The sample slots hold junk that must not be read.
    auto outcome = run_match(elf.block(), argc, "/tmp/a.o", reinterpret_cast<const void *>(uintptr_t{8}), 1 << 30);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(run_match(elf.block(), argc, "/tmp/a.c").result, 1);
  }
  // With the sample taken into account the same name is now refused, which shows that the entry
  // does hold a magic test and that the lower counts really skipped it.
  EXPECT_FALSE(applies(elf.block(), "/tmp/a.o", text, 4));
  const unsigned char object[] = {0x7f, 'E', 'L', 'F'};
  EXPECT_TRUE(applies(elf.block(), "/tmp/a.o", object, 4));
}

TEST(MatchCount, AboveThreeActsAsThree) {
  compiled elf{{.offset = "0", .type = "string", .match = "\\177ELF"}};
  const unsigned char object[] = {0x7f, 'E', 'L', 'F'};
  const unsigned char text[] = {'t', 'e', 'x', 't'};
  for (int32_t argc : {4, 6, INT32_MAX}) {
    SCOPED_TRACE(argc);
    EXPECT_EQ(run_match(elf.block(), argc, "a.o", object, 4).result, 0);
    EXPECT_EQ(run_match(elf.block(), argc, "a.o", text, 4).result, 1);
    // Three bytes cannot hold the four-byte text, so the stated length still counts when the
    // argument count is above three.
    EXPECT_EQ(run_match(elf.block(), argc, "a.o", object, 3).result, 1);
  }
}

TEST(MatchCount, NullNameDoesNotApply) {
  compiled none{{}};
  // Even a pattern that accepts every name, the empty one included, must not turn a null name into
  // a match.
  compiled star{{.filename = "*"}};
  for (int32_t argc : {1, 2, 3}) {
    SCOPED_TRACE(argc);
    auto outcome = run_match(none.block(), argc, nullptr, "x", 1);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.untouched);
    EXPECT_EQ(run_match(star.block(), argc, nullptr, "x", 1).result, 1);
  }
}

// A null sample counts as zero bytes whatever length comes with it. The row with offset 1 shows
// this: its empty text would fit inside a length of INT32_MAX, yet the entry must not apply. At
// offset 0 the empty text ends exactly at the end of the empty sample and passes.
TEST(MatchCount, NullSampleActsAsAnEmptyOne) {
  struct {
    const char *what;
    attributes in;
    bool applies;
  } cases[] = {
      {"no magic test", {}, true},
      {"byte test", {.offset = "0", .type = "byte", .match = "0"}, false},
      {"'>' byte test that an empty sample cannot reach", {.offset = "0", .type = "byte", .match = ">255"}, false},
      {"empty string", {.offset = "0", .type = "string", .match = ""}, true},
      {"string", {.offset = "0", .type = "string", .match = "a"}, false},
      {"offset beyond the empty sample", {.offset = "1", .type = "string", .match = ""}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    compiled entry{c.in};
    // A huge length beside the null sample: nothing may be read through it.
    EXPECT_EQ(applies(entry.block(), "f", nullptr, INT32_MAX), c.applies);
    EXPECT_EQ(applies(entry.block(), "f", nullptr, 0), c.applies);
  }
}

// The name is cut after its last slash before the pattern sees it. For "a/b" the pattern meets
// just "b", so "*b" applies and "a*" does not, and a pattern that contains a slash, such as
// "src/prog.c", finds none to match. A name ending in a slash leaves an empty text, which "*" and
// the empty pattern accept but "?" refuses, as it needs one character.
TEST(MatchBaseName, OnlyTheTextAfterTheLastSlashIsMatched) {
  struct {
    const char *pattern;
    const char *name;
    bool applies;
  } cases[] = {
      {"*.c", "/x/y/prog.c", true},
      {"*.c", "prog.c", true},
      {"*.c", "dir/", false},
      {"*.c", "/", false},
      {"*.c", "a.c/", false},
      {"*.c", "x.c/y", false},
      {"prog.c", "/usr/src/prog.c", true},
      {"src/prog.c", "src/prog.c", false},
      {"*", "dir/", true},
      {"*", "", true},
      {"?", "dir/", false},
      {"", "dir/", true},
      {"", "a", false},
      {".profile", "/home/u/.profile", true},
      {"*b", "a/b", true},
      {"a*", "a/b", false},
      {"*/b", "a/b", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    compiled entry{{.filename = c.pattern}};
    EXPECT_EQ(applies(entry.block(), c.name), c.applies);
    // These entries have no magic test, so adding an empty sample must not change the answer.
    EXPECT_EQ(applies(entry.block(), c.name, "", 0), c.applies);
  }
}

TEST(MatchBaseName, NameTestComesBeforeTheMagicTest) {
  compiled elf{{.filename = "*.o", .offset = "0", .type = "byte", .match = "0x7f"}};
  const unsigned char object[] = {0x7f};
  EXPECT_TRUE(applies(elf.block(), "a.o", object, 1));
  // The sample byte would pass the magic test here, so the refusal comes from the name alone.
  EXPECT_FALSE(applies(elf.block(), "a.c", object, 1));
}

// A pattern fault counts as a pass only once matching gets that far. In "a{b,c" against "ab" the
// 'a' agrees and the unclosed group is reached, so the name passes; against "xb" the first
// character already differs and the entry is refused.
TEST(MatchBaseName, MalformedPatternLetsTheNameTestPass) {
  struct {
    const char *pattern;
    const char *name;
    bool applies;
  } cases[] = {
      {"[abc", "zzz", true},    // unclosed set reached at once
      {"{a", "zzz", true},      // unclosed group
      {"a{b,c", "ab", true},
      {"a{b,c", "xb", false},   // the mismatch comes before the group is reached
      {"x[", "y", false},
      {"*[", "ab", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    compiled entry{{.filename = c.pattern}};
    EXPECT_EQ(applies(entry.block(), c.name), c.applies);
  }
  // The magic test still runs after a malformed pattern.
  compiled both{{.filename = "[abc", .offset = "0", .type = "byte", .match = "1"}};
  const unsigned char one[] = {1};
  const unsigned char two[] = {2};
  EXPECT_TRUE(applies(both.block(), "q", one, 1));
  EXPECT_FALSE(applies(both.block(), "q", two, 1));
}

// The sample bytes 1 and 2 at offset 1 read as the short 0x0102, so the entry applies and the
// store takes place.
TEST(MatchResult, StoresTheResultValueItselfAndLeavesTheBlockAlone) {
  compiled entry{{.filename = "*.c", .offset = "1", .type = "short", .match = "0x0102"}};
  const unsigned char sample[] = {0, 1, 2};
  // A copy of the whole block, taken over the length build reported, lets the end of the test
  // detect a write anywhere in it.
  std::vector<unsigned char> before(static_cast<const unsigned char *>(entry.block()),
                                    static_cast<const unsigned char *>(entry.block()) + entry.result.length);
  // Neither value points at an object, so match may only copy the pointer. Null is tried as well
  // because it is a legitimate result and must be stored like the others.
  for (void *value : {static_cast<void *>(nullptr), reinterpret_cast<void *>(uintptr_t{0x1234})}) {
    // The slot starts with a value different from both results; otherwise a skipped store of null
    // could go unnoticed.
    void *slot = reinterpret_cast<void *>(uintptr_t{0x5e5e});
    // The third argument is the sample length itself, carried in a pointer-sized slot, not a
    // pointer to a length.
    void *argv[3] = {const_cast<char *>("a.c"), const_cast<unsigned char *>(sample),
                     reinterpret_cast<void *>(intptr_t{3})};
    EXPECT_EQ(fns_test::module().match()(3, argv, nullptr, const_cast<void *>(entry.block()), value, &slot), 0);
    EXPECT_EQ(slot, value);
  }
  std::vector<unsigned char> after(static_cast<const unsigned char *>(entry.block()),
                                   static_cast<const unsigned char *>(entry.block()) + entry.result.length);
  EXPECT_EQ(before, after);
}

TEST(MatchNoTest, EmptyRecordAppliesUnlessTheLengthIsNegative) {
  compiled any{{}};
  EXPECT_TRUE(applies(any.block(), "anything"));
  // With a count of 2 the length is not considered, so the entry applies on its name alone.
  EXPECT_EQ(run_match(any.block(), 2, "anything").result, 0);
  const char sample[] = "abc";
  EXPECT_TRUE(applies(any.block(), "anything", sample, 0));
  EXPECT_TRUE(applies(any.block(), "anything", sample, 3));
  // A negative length is refused even though this entry has nothing to test, while a length of
  // zero is accepted.
  EXPECT_FALSE(applies(any.block(), "anything", sample, -1));
  EXPECT_FALSE(applies(any.block(), "anything", sample, INT32_MIN));
}

// The fields are attribute texts as build receives them: match may begin with an operator, and
// type may carry a mask of its own, as in "byte&0x0f".
struct magic_case {
  const char *type;
  const char *offset;
  const char *match;
  const char *mask;  // FNS_MAGIC_MASK, or null
  std::vector<unsigned char> sample;
  bool applies;
};

// Produces the trace label for a row, for example "byte @2 =0x80 on 00 01 80 03", so a failure
// names the case without counting table rows.
std::string describe(const magic_case &c) {
  std::string out = std::string(c.type) + " @" + c.offset + " " + c.match;
  if (c.mask != nullptr) out += std::string(" mask ") + c.mask;
  out += " on";
  for (unsigned char b : c.sample) {
    // Room for a space, two hex digits and the terminator; an unsigned char never needs more
    // digits.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", b);
    out += hex;
  }
  return out;
}

using bytes = std::vector<unsigned char>;
// The byte 0x80 has its top bit set, so reading it as signed would give -128 and show up in the
// comparisons.
const bytes b4{0x00, 0x01, 0x80, 0x03};
const bytes s4{0x00, 0x00, 0x01, 0x02};
// All bytes differ, so a wrong offset or byte order yields a different number: the short at offset
// 3 is 0x0405 and nothing else.
const bytes seq{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
const bytes ones{0xff, 0xff, 0xff, 0xff};
const bytes elf{0x7f, 0x45, 0x4c, 0x46};

// The operators read from the entry's side: '>' applies when the entry's value is greater than or
// equal to the sample's, '<' when it is less than or equal. On the byte 0x80, ">0x80" and ">0x81"
// apply but ">0x7f" does not. '&' needs all bits of the value set in the sample, '^' needs at
// least one of them clear. A mask in the type wins over the mask attribute: 0x80 under "byte&0x0f"
// gives 0 despite a mask of 0xff. Bytes and shorts are widened without sign, so "=-128" cannot
// equal 0x80.
const magic_case magic_cases[] = {
    // One byte, every operator, at offset 2 of 00 01 80 03.
    {"byte", "2", "=0x80", nullptr, b4, true},
    {"byte", "2", "0x80", nullptr, b4, true},
    {"byte", "2", "=0x7f", nullptr, b4, false},
    {"byte", "2", ">0x7f", nullptr, b4, false},
    {"byte", "2", ">0x80", nullptr, b4, true},
    {"byte", "2", ">0x81", nullptr, b4, true},
    {"byte", "2", "<0x7f", nullptr, b4, true},
    {"byte", "2", "<0x80", nullptr, b4, true},
    {"byte", "2", "<0x81", nullptr, b4, false},
    {"byte", "2", "&0x80", nullptr, b4, true},
    {"byte", "2", "&0x81", nullptr, b4, false},
    {"byte", "2", "&0", nullptr, b4, true},
    {"byte", "2", "^0x80", nullptr, b4, false},
    {"byte", "2", "^0x81", nullptr, b4, true},
    {"byte", "2", "=0", "0x0f", b4, true},
    {"byte&0x0f", "2", "=0", nullptr, b4, true},
    {"byte&0x0f", "2", "=0", "0xff", b4, true},
    {"byte&0xf0", "2", "=0x80", "0x0f", b4, true},
    {"byte", "2", "=0x80", "0", b4, true},  // mask 0 is no mask
    {"byte&0", "2", "=0x80", nullptr, b4, true},
    {"byte", "2", "=-128", nullptr, b4, false},  // bytes are unsigned
    {"byte", "3", "=3", nullptr, b4, true},
    {"byte", "0", "=0", nullptr, b4, true},
    // The mask applies before the operator.
    {"byte&0xf0", "2", "&0x0f", nullptr, {0xff}, false},
    {"byte&0xf0", "0", "^0xff", nullptr, {0xff}, true},
    {"byte&0xf0", "0", ">0xef", nullptr, {0xff}, false},
    {"byte&0xf0", "0", "<0xf1", nullptr, {0xff}, false},
    // Two and four bytes, most significant first, at even and odd offsets.
    {"short", "2", "=0x102", nullptr, s4, true},
    {"short", "2", "=0x201", nullptr, s4, false},
    {"short", "1", "=1", nullptr, s4, true},
    {"short", "0", "=0", nullptr, s4, true},
    {"long", "0", "=0x102", nullptr, s4, true},
    {"long", "0", "=0x2010000", nullptr, s4, false},
    {"short", "1", "=0x0203", nullptr, seq, true},
    {"short", "3", "=0x0405", nullptr, seq, true},
    {"short", "6", "=0x0708", nullptr, seq, true},
    {"long", "1", "=0x02030405", nullptr, seq, true},
    {"long", "3", "=0x04050607", nullptr, seq, true},
    {"long", "4", "=0x05060708", nullptr, seq, true},
    {"long", "4", "=0x08070605", nullptr, seq, false},
    // Unsigned comparisons with the top bit set.
    {"long", "0", "=0xffffffff", nullptr, ones, true},
    {"long", "0", "=-1", nullptr, ones, true},
    {"long", "0", ">0x7fffffff", nullptr, ones, false},
    {"long", "0", "<0x7fffffff", nullptr, ones, true},
    {"long", "0", ">0xfffffffe", nullptr, ones, false},
    {"long", "0", "<0xfffffffe", nullptr, ones, true},
    {"long", "0", "<1", nullptr, {0x80, 0, 0, 0}, true},
    {"long", "0", ">1", nullptr, {0x80, 0, 0, 0}, false},
    {"short", "0", "<0x8000", nullptr, {0x80, 0x01}, true},
    {"short", "0", ">0x7fff", nullptr, {0x80, 0x01}, false},
    {"short", "0", "=0x8001", nullptr, {0x80, 0x01}, true},
    {"short", "0", "=-32767", nullptr, {0x80, 0x01}, false},
    {"long&0xff000000", "0", "=0x7f000000", nullptr, elf, true},
    {"long", "0", "=0x7f000000", "0xff000000", elf, true},
    {"long", "0", "&0x7f004c00", nullptr, elf, true},
    {"long", "0", "&0x7f004c01", nullptr, elf, false},
    {"long", "0", "^0x7f454c46", nullptr, elf, false},
    {"long", "0", "^0x7f454c47", nullptr, elf, true},
    {"short&0xff00", "2", "=0x4c00", nullptr, elf, true},
    {"short", "2", "=0x4c00", "0xff00", elf, true},
    // Samples at the edges of their length.
    {"long", "0", "=0x000102", nullptr, {0x00, 0x01, 0x02}, false},
    {"long", "1", "=0x02030405", nullptr, {0x01, 0x02, 0x03, 0x04, 0x05}, true},
    {"long", "2", "=0x03040500", nullptr, {0x01, 0x02, 0x03, 0x04, 0x05}, false},
    {"short", "1", "=0x0203", nullptr, {0x01, 0x02, 0x03}, true},
    {"short", "2", "=0x0300", nullptr, {0x01, 0x02, 0x03}, false},
    {"byte", "2", "=3", nullptr, {0x01, 0x02, 0x03}, true},
    {"byte", "3", "=0", nullptr, {0x01, 0x02, 0x03}, false},
    {"byte", "3", "<0", nullptr, {0x01, 0x02, 0x03}, false},
    {"byte", "4", "<0", nullptr, {0x01, 0x02, 0x03}, false},
    {"byte", "0", "<0", nullptr, {}, false},
    // Strings.
    {"string", "1", "ELF", nullptr, elf, true},
    {"string", "1", "ELFX", nullptr, elf, false},
    {"string", "0", "\\177ELF", nullptr, elf, true},
    {"string", "1", "\\x45LF", nullptr, elf, true},  // 'L' is no hex digit
    {"string", "0", "\\x7fELF", nullptr, elf, false},  // three digits: 0x7fE gives 0xfe
    {"string", "0", "\\177ELG", nullptr, elf, false},
    {"string", "0", "\\177elf", nullptr, elf, false},
    {"string", "2", "LF", nullptr, elf, true},
    {"string", "3", "FF", nullptr, elf, false},
    {"string", "3", "F", nullptr, elf, true},
    {"string", "4", "", nullptr, elf, true},
    {"string", "5", "", nullptr, elf, false},
    {"string", "0", "", nullptr, {}, true},
    {"string", "0", "\\x7f\\0zzz", nullptr, elf, true},  // the text ends at the zero byte
    {"string", "0", "\\377", nullptr, {0xff}, true},
    {"string", "0", "\\376", nullptr, {0xff}, false},
    {"string", "0", "=ELF", nullptr, {'=', 'E', 'L', 'F'}, true},
    {"string", "0", ">", nullptr, {'>'}, true},
    // Negative offsets never apply, and nothing before the sample is read.
    {"byte", "-1", "=0", nullptr, b4, false},
    {"byte", "-1", "<0", nullptr, b4, false},
    {"string", "-1", "", nullptr, b4, false},
    {"long", "-2147483648", "<0", nullptr, b4, false},
    {"long", "0x80000000", "<0", nullptr, b4, false},
    {"string", "0xffffffff", "", nullptr, b4, false},
};

TEST(MatchMagic, EveryTypeAndOperatorWithMasks) {
  for (const auto &c : magic_cases) {
    SCOPED_TRACE(describe(c));
    attributes in{.offset = c.offset, .type = c.type, .match = c.match};
    // The attribute stays unset for rows without a mask, which is a different case from the row
    // that passes the mask "0".
    if (c.mask != nullptr) in.mask = c.mask;
    compiled entry{in};
    // The sample lives in a buffer of exactly its length.
    std::vector<unsigned char> sample = c.sample;
    // For the rows with no bytes, data() may be null, which match has to treat like any empty
    // sample.
    EXPECT_EQ(applies(entry.block(), "file", sample.data(), static_cast<int32_t>(sample.size())), c.applies);
  }
}

// All three entries need exactly four bytes: the text and the long cover offsets 0 to 3, and the
// byte test reads offset 3. At length 3 the fourth byte is present in memory and would agree, yet
// it must not be used.
TEST(MatchMagic, LengthArgumentBoundsTheSampleNotItsContents) {
  compiled elf_entry{{.offset = "0", .type = "string", .match = "\\177ELF"}};
  compiled long_entry{{.offset = "0", .type = "long", .match = "0x7f454c46"}};
  compiled byte_entry{{.offset = "3", .type = "byte", .match = "0x46"}};
  const unsigned char sample[] = {0x7f, 'E', 'L', 'F', 0, 0};
  for (int32_t length : {0, 1, 3}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(applies(elf_entry.block(), "f", sample, length));
    EXPECT_FALSE(applies(long_entry.block(), "f", sample, length));
    EXPECT_FALSE(applies(byte_entry.block(), "f", sample, length));
  }
  for (int32_t length : {4, 6}) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(applies(elf_entry.block(), "f", sample, length));
    EXPECT_TRUE(applies(long_entry.block(), "f", sample, length));
    EXPECT_TRUE(applies(byte_entry.block(), "f", sample, length));
  }
  // The length -4 would be enough if its sign were dropped, so it checks that the sign is
  // respected.
  for (int32_t length : {-1, -4, INT32_MIN}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(applies(elf_entry.block(), "f", sample, length));
    EXPECT_FALSE(applies(long_entry.block(), "f", sample, length));
  }
}

// The "<0" rows accept any value that could be read, so their refusal has to come from the range
// check. The long at 2147483646 would end at 2147483650, which does not fit in 32 bits, so a check
// that adds offset and size in int32_t could wrap and let it through. The empty text at 2147483647
// starts exactly at the stated end and needs no byte, so it applies.
TEST(MatchMagic, OffsetsAtTheEndsOfTheRangeReadNothingOutside) {
  // A one-byte sample with a huge stated length would be read far out of
  // bounds if the offset were trusted; these offsets must fail first or pass
  // without reading.
  const unsigned char one[] = {0x41};
  struct {
    const char *type;
    const char *offset;
    const char *match;
    int32_t length;
    bool applies;
  } cases[] = {
      {"byte", "-1", "=0", INT32_MAX, false},
      {"byte", "-2147483648", "=0", INT32_MAX, false},
      {"long", "-2147483647", "<0", INT32_MAX, false},
      {"string", "-2147483648", "", INT32_MAX, false},
      {"byte", "-1", "<0", -1, false},
      {"byte", "-2147483648", "<0", INT32_MIN, false},
      {"string", "2147483647", "", INT32_MAX, true},  // nothing to compare
      {"byte", "2147483647", "<0", INT32_MAX, false},
      {"long", "2147483646", "<0", INT32_MAX, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " @" + c.offset + " length " + std::to_string(c.length));
    compiled entry{{.offset = c.offset, .type = c.type, .match = c.match}};
    EXPECT_EQ(applies(entry.block(), "f", one, c.length), c.applies);
  }
}

}  // namespace
