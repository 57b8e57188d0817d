// Entry cookies through a real load: the text get_entry_cookie writes, what
// match_entry_cookie accepts, and the host calls each of them makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/module/loaded/module_fixture.h"

namespace {

using fns_test::attributes;
using fns_test::files_entry;
using fns_test::printable;
using host::HostCall;

// Checks the two cookie operations against each other and against fixed texts. The writer turns an
// entry's attributes into triples of the form (name,no-type,<value>); the reader parses such a
// text and compares it with an entry, giving 1 for agreement and 0 otherwise. The tests go from
// writing to reading, then to round trips, and last to the host calls made on the way, which are
// logged through the entry's namespace. These four names stand in the order of the module's cookie
// table, and the tests use their positions as row numbers, so the order matters.
const char *const recorded_names[] = {"FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MATCH", "FNS_FILENAME"};

// ---------------------------------------------------------------- writing

struct written_case {
  // Shown in the trace when the row fails.
  const char *what;
  attributes in;
  std::string cookie;
};

// Inside a value a backslash goes before each '>' and each backslash, and other bytes stay as they
// are. The value >\\>>\\\\< shows it: six of its seven characters are escaped and the '<' is not,
// which makes 13 characters. An attribute set to an empty text still gets its triple, while an
// unset one gets none.
const written_case written_cases[] = {
    {"all four, with a '>' in the match text",
     {.filename = "*.c", .offset = "0", .type = "long", .match = ">5"},
     "(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_MAGIC_TYPE,no-type,<long>)(FNS_MAGIC_MATCH,no-type,<\\>5>)"
     "(FNS_FILENAME,no-type,<*.c>)"},
    {"filename only", {.filename = "*.c"}, "(FNS_FILENAME,no-type,<*.c>)"},
    {"table order, not the order the entry was given",
     {.filename = "a", .type = "byte"},
     "(FNS_MAGIC_TYPE,no-type,<byte>)(FNS_FILENAME,no-type,<a>)"},
    {"offset and match", {.offset = "4", .match = "x"}, "(FNS_MAGIC_OFFSET,no-type,<4>)(FNS_MAGIC_MATCH,no-type,<x>)"},
    {"the mask takes no part", {.filename = "*.c", .mask = "0xff"}, "(FNS_FILENAME,no-type,<*.c>)"},
    {"a backslash is doubled",
     {.type = "string", .match = "\\177ELF"},
     "(FNS_MAGIC_TYPE,no-type,<string>)(FNS_MAGIC_MATCH,no-type,<\\\\177ELF>)"},
    {"every '>' and backslash, nothing else, is escaped",
     {.match = ">\\>>\\\\<"},
     "(FNS_MAGIC_MATCH,no-type,<\\>\\\\\\>\\>\\\\\\\\<>)"},
    {"'(', ')', ',' and '<' are written as they are",
     {.filename = "{a,b}(c)<d"},
     "(FNS_FILENAME,no-type,<{a,b}(c)<d>)"},
    {"a value ending in a backslash", {.filename = "a\\"}, "(FNS_FILENAME,no-type,<a\\\\>)"},
    {"bytes outside ASCII are copied", {.filename = "\xff\x80\x01"}, "(FNS_FILENAME,no-type,<\xff\x80\x01>)"},
    {"an empty value is still a triple", {.filename = ""}, "(FNS_FILENAME,no-type,<>)"},
    {"empty values everywhere",
     {.filename = "", .offset = "", .type = "", .match = ""},
     "(FNS_MAGIC_OFFSET,no-type,<>)(FNS_MAGIC_TYPE,no-type,<>)(FNS_MAGIC_MATCH,no-type,<>)"
     "(FNS_FILENAME,no-type,<>)"},
    {"none of the four", {}, ""},
    {"only the mask", {.mask = "0xf"}, ""},
};

TEST(GetEntryCookie, WritesOneTriplePerRecordedAttributeInTableOrder) {
  for (const auto &c : written_cases) {
    SCOPED_TRACE(c.what);
    files_entry e{c.in};
    // Starts at a value that is not success, so that the 1 below must come from the call.
    int32_t result = -1;
    const std::string cookie = e.cookie(&result);
    EXPECT_EQ(result, 1);
    // Both sides pass through printable so that a failure on bytes such as \xff can be read.
    EXPECT_EQ(printable(cookie), printable(c.cookie));
  }
}

// Brackets, commas and "no-type" cost 13 characters a triple. With names and values that makes 30
// for the offset, 31 for the type, 31 for the match, whose ">5" grows to three characters, and 28
// for the filename: 120 in all.
TEST(GetEntryCookie, TheExampleIs120Characters) {
  files_entry e{{.filename = "*.c", .offset = "0", .type = "long", .match = ">5"}};
  EXPECT_EQ(e.cookie().size(), 120u);
}

// An entry with nothing to record is still a success: the caller gets a text holding only its
// terminator, not a null pointer, and has to release it like a longer one.
TEST(GetEntryCookie, StoresTheCookieEvenWhenItIsEmpty) {
  files_entry e{{.mask = "1"}};
  char *cookie = nullptr;
  ASSERT_EQ(fns_test::module().get_entry_cookie()(&e.space(), &e.entry(), &cookie), 1);
  ASSERT_NE(cookie, nullptr);
  // Takes over the text only after the assertion above has shown that there is one.
  fns_test::owned_text owned{cookie};
  EXPECT_EQ(cookie[0], '\0');
}

// The two texts are held until the end of the test, so different addresses prove separate storage
// and not just reuse of a freed one.
TEST(GetEntryCookie, EachCallHandsOverANewText) {
  files_entry e{{.filename = "*.c"}};
  char *a = nullptr;
  char *b = nullptr;
  ASSERT_EQ(fns_test::module().get_entry_cookie()(&e.space(), &e.entry(), &a), 1);
  ASSERT_EQ(fns_test::module().get_entry_cookie()(&e.space(), &e.entry(), &b), 1);
  fns_test::owned_text owned_a{a};
  fns_test::owned_text owned_b{b};
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, b);
}

// A row whose name the namespace lacks is skipped, and the rows after it are still written.
TEST(GetEntryCookie, NamesTheNamespaceDoesNotKnowAreAbsent) {
  // The entry cannot hold values for names its namespace lacks; the
  // namespace knows FNS_MAGIC_TYPE and FNS_FILENAME only.
  files_entry e{{.filename = "*.c", .type = "long"}, {"FNS_MAGIC_TYPE", "FNS_FILENAME"}};
  EXPECT_EQ(e.cookie(), "(FNS_MAGIC_TYPE,no-type,<long>)(FNS_FILENAME,no-type,<*.c>)");
  files_entry none{{}, {"OTHER"}};
  none.set("OTHER", "x");
  EXPECT_EQ(none.cookie(), "");
}

// ---------------------------------------------------------------- reading

struct agreement_case {
  // The whole text handed to the reader, from the first bracket to the terminator.
  const char *cookie;
  int32_t agrees;
};

// All against an entry whose only attribute is FNS_FILENAME '*.c'.
const agreement_case filename_cases[] = {
    {"(FNS_FILENAME,no-type,<*.c>)", 1},
    {"(FNS_FILENAME,other,<*.c>)", 0},
    {"(FNS_FILENAME,No-type,<*.c>)", 0},
    {"(FNS_FILENAME,no-type ,<*.c>)", 0},
    {"(FNS_FILENAME,,<*.c>)", 0},
    {"(FNS_FILENAME,no-type,<*.h>)", 0},
    {"(FNS_FILENAME,no-type,<*.c >)", 0},
    {"(FNS_FILENAME,no-type,<*.>)", 0},
    {"(FNS_FILENAME,no-type,<>)", 0},
    {"(BOGUS,no-type,<x>)", 0},
    {"(FNS_FILENAME,no-type,<*.c>)(BOGUS,no-type,<x>)", 0},
    {"(FNS_MAGIC_MASK,no-type,<1>)(FNS_FILENAME,no-type,<*.c>)", 0},
    {"(fns_filename,no-type,<*.c>)", 0},
    {"(FNS_FILENAME ,no-type,<*.c>)", 0},
    {"(,no-type,<*.c>)", 0},
    {"(FNS_FILENAME,no-type,<*.c>) ", 0},
    {" (FNS_FILENAME,no-type,<*.c>)", 0},
    {"(FNS_FILENAME,no-type,<*.c>))", 0},
    {"(FNS_FILENAME,no-type,<*.c>)x", 0},
    {"(FNS_FILENAME,no-type,<*.c>)(", 0},
    {"(FNS_FILENAME,no-type,<*.c>)(FNS_MAGIC_OFFSET,no-type,<0>)", 0},
    {"(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_FILENAME,no-type,<*.c>)", 0},
    // A later triple for the same name replaces the earlier one, type too.
    {"(FNS_FILENAME,no-type,<*.h>)(FNS_FILENAME,no-type,<*.c>)", 1},
    {"(FNS_FILENAME,no-type,<*.c>)(FNS_FILENAME,no-type,<*.h>)", 0},
    {"(FNS_FILENAME,other,<*.c>)(FNS_FILENAME,no-type,<*.c>)", 1},
    {"(FNS_FILENAME,no-type,<*.c>)(FNS_FILENAME,other,<*.c>)", 0},
    // Malformed triples.
    {"FNS_FILENAME,no-type,<*.c>)", 0},
    {"(FNS_FILENAME,no-type,<*.c>", 0},
    {"(FNS_FILENAME,no-type,<*.c)", 0},
    {"(FNS_FILENAME,no-type,<*.c", 0},
    {"(FNS_FILENAME,no-type,*.c>)", 0},
    {"(FNS_FILENAME,no-type, <*.c>)", 0},
    {"(FNS_FILENAME,no-type<*.c>)", 0},
    {"(FNS_FILENAME<*.c>)", 0},
    {"(FNS_FILENAME", 0},
    {"(", 0},
    {")", 0},
    {"(FNS_FILENAME,no,type,<*.c>)", 0},
    {"(FNS_FILENAME,no-type,<*.c>>)", 0},
    {"(FNS_FILENAME,no-type,<*\\.c>)", 0},
    {"(FNS_FILENAME,no-type,<*.c\\>)", 0},
    {"(FNS_FILENAME,no-type,<*.c\\", 0},
    {"(FNS_FILENAME,no-type,<*.c>)\\", 0},
    {"((FNS_FILENAME,no-type,<*.c>)", 0},
    {"", 0},
};

// Agreement takes a text that parses to its very end and whose triples, taken together, equal the
// entry's recorded attributes. One blank after the last bracket is enough to fail it, and so is an
// unknown name or the mask's, even beside a correct filename triple. When a name comes twice the
// last triple counts, so "*.h" followed by "*.c" agrees and the reverse order does not.
TEST(MatchEntryCookie, FilenameEntryAgainstCookies) {
  files_entry e{{.filename = "*.c"}};
  for (const auto &c : filename_cases) {
    SCOPED_TRACE(printable(c.cookie));
    EXPECT_EQ(e.agrees(c.cookie), c.agrees);
  }
  // A null cookie is answered like one that does not parse.
  EXPECT_EQ(e.agrees(nullptr), 0);
}

// Escapes in values, and the characters that need none.
const struct {
  // The value as the host holds it, without cookie escapes.
  const char *filename;
  // The same value as a cookie might carry it, escaped rightly or wrongly.
  const char *cookie;
  int32_t agrees;
} escaped_cases[] = {
    {">5", "(FNS_FILENAME,no-type,<\\>5>)", 1},
    {">5", "(FNS_FILENAME,no-type,<>5>)", 0},  // the value ends at the first '>'
    {"a\\b", "(FNS_FILENAME,no-type,<a\\\\b>)", 1},
    {"a\\b", "(FNS_FILENAME,no-type,<a\\b>)", 0},  // '\b' is no escape here
    {"a\\", "(FNS_FILENAME,no-type,<a\\\\>)", 1},
    {"\\>", "(FNS_FILENAME,no-type,<\\\\\\>>)", 1},
    {"\\>", "(FNS_FILENAME,no-type,<\\\\>>)", 0},
    {"a\\qb", "(FNS_FILENAME,no-type,<a\\qb>)", 0},
    {"{a,b}(c)", "(FNS_FILENAME,no-type,<{a,b}(c)>)", 1},
    {"a<b", "(FNS_FILENAME,no-type,<a<b>)", 1},
    {"x)(y", "(FNS_FILENAME,no-type,<x)(y>)", 1},
    {"", "(FNS_FILENAME,no-type,<>)", 1},
    {"", "(FNS_FILENAME,no-type,< >)", 0},
    {"\xff", "(FNS_FILENAME,no-type,<\xff>)", 1},
};

TEST(MatchEntryCookie, EscapedAndUnescapedValues) {
  for (const auto &c : escaped_cases) {
    SCOPED_TRACE(printable(c.filename) + " against " + printable(c.cookie));
    files_entry e{{.filename = c.filename}};
    EXPECT_EQ(e.agrees(c.cookie), c.agrees);
  }
}

// The first cookie holds the entry's bytes exactly and still fails, because \\q is no escape and
// spoils the whole text. With the backslash doubled, the value decodes to what the entry holds.
TEST(MatchEntryCookie, TheMagicTextBackslashCaseIsMalformed) {
  files_entry e{{.match = "a\\qb"}};
  EXPECT_EQ(e.agrees("(FNS_MAGIC_MATCH,no-type,<a\\qb>)"), 0);
  EXPECT_EQ(e.agrees("(FNS_MAGIC_MATCH,no-type,<a\\\\qb>)"), 1);
}

// ---------------------------------------------------------------- round trips

const attributes round_trip_entries[] = {
    {.filename = "*.c"},
    {.offset = "0"},
    {.type = "long"},
    {.match = ">5"},
    {.filename = "*.c", .offset = "0", .type = "long", .match = ">5"},
    {.filename = "*.o", .offset = "0", .type = "string", .mask = "0xff", .match = "\\177ELF"},
    {.filename = "", .match = ""},
    {.filename = "{a,b}(c)", .match = "\\\\>\\>>"},
    {.offset = "0x10", .type = "short&0xff00", .match = "^0x4c00"},
};

// Each of these entries has at least one recorded attribute. That is needed here, as an entry
// without any writes an empty cookie, which the reader turns down.
TEST(CookieRoundTrip, AnEntryAgreesWithItsOwnCookie) {
  for (const auto &in : round_trip_entries) {
    files_entry e{in};
    const std::string cookie = e.cookie();
    SCOPED_TRACE(printable(cookie));
    EXPECT_EQ(e.agrees(cookie.c_str()), 1);
    // A second entry with the same attributes agrees too: only values count.
    files_entry twin{in};
    EXPECT_EQ(twin.agrees(cookie.c_str()), 1);
  }
}

TEST(CookieRoundTrip, ChangingAddingOrRemovingAnAttributeDisagrees) {
  for (const auto &in : round_trip_entries) {
    files_entry original{in};
    const std::string cookie = original.cookie();
    SCOPED_TRACE(printable(cookie));
    // The cookie is written once from the untouched entry, and a fresh copy is altered for each
    // name, so a failure points at a single attribute.
    for (const char *name : recorded_names) {
      SCOPED_TRACE(name);
      files_entry changed{in};
      // Null means that the entry lacks the attribute, which decides between altering a value and
      // adding one.
      const char *held = changed.space().attribute(changed.entry(), changed.space().attribute_id(name));
      if (held != nullptr) {
        const std::string value = held;  // held does not outlive the next set
        changed.set(name, value + "x");
        EXPECT_EQ(changed.agrees(cookie.c_str()), 0) << "changed";
        changed.set(name, "");
        // An attribute that was empty from the start is unchanged by the line above and would
        // rightly agree, so it is not checked.
        if (!value.empty()) {
          EXPECT_EQ(changed.agrees(cookie.c_str()), 0) << "emptied";
        }
        changed.unset(name);
        EXPECT_EQ(changed.agrees(cookie.c_str()), 0) << "removed";
      } else {
        // The cookie has no triple for this name, so a value alone must break the agreement,
        // whatever it says.
        changed.set(name, "0");
        EXPECT_EQ(changed.agrees(cookie.c_str()), 0) << "added";
        // Empty is not the same as absent: the entry now has an attribute that the cookie does not
        // mention.
        changed.set(name, "");
        EXPECT_EQ(changed.agrees(cookie.c_str()), 0) << "added empty";
      }
    }
  }
}

// The mask has no row in the cookie table. Setting, changing or removing it must therefore leave
// the written text as it was and keep the reader's answer at 1.
TEST(CookieRoundTrip, TheMaskTakesNoPart) {
  for (const auto &in : round_trip_entries) {
    files_entry original{in};
    const std::string cookie = original.cookie();
    SCOPED_TRACE(printable(cookie));
    files_entry changed{in};
    changed.set("FNS_MAGIC_MASK", "0x1234");
    EXPECT_EQ(changed.cookie(), cookie);
    EXPECT_EQ(changed.agrees(cookie.c_str()), 1) << "mask changed";
    changed.unset("FNS_MAGIC_MASK");
    EXPECT_EQ(changed.agrees(cookie.c_str()), 1) << "mask removed";
  }
}

// The exception to the round trip: with none of the four attributes set, the writer succeeds with
// an empty text, but the reader does not accept that text, even from the entry it was made from.
TEST(CookieRoundTrip, TheEmptyCookieNeverAgrees) {
  for (const attributes &in : {attributes{}, attributes{.mask = "0xff"}}) {
    files_entry e{in};
    const std::string cookie = e.cookie();
    ASSERT_EQ(cookie, "");
    EXPECT_EQ(e.agrees(cookie.c_str()), 0);
  }
}

// ---------------------------------------------------------------- host calls

HostCall asks_id(files_entry &e, const char *name) {
  // The id comes from the entry's own namespace, so the expected call carries 0 for a name that
  // the namespace does not know.
  return {HostCall::attribute_id, name, e.space().attribute_id(name), nullptr};
}
// Value calls carry no name; the id alone says which attribute was meant.
HostCall asks_value(files_entry &e, int32_t id) { return {HostCall::attribute, {}, id, &e.entry()}; }
HostCall asks_value(files_entry &e, const char *name) { return asks_value(e, e.space().attribute_id(name)); }

// Turns a call list into one line, so that a mismatch in order, count or id can be read from the
// failure. A call for id 2 on an entry appears as "value(2)". The entry is shown only as present
// or missing, not by its address.
std::string shown(const std::vector<HostCall> &calls) {
  std::string out;
  for (const auto &c : calls) {
    if (c.kind == HostCall::attribute_id) {
      out += "id(" + c.name + ")=" + std::to_string(c.id) + " ";
    } else {
      out += "value(" + std::to_string(c.id) + (c.entry == nullptr ? ",no entry) " : ") ");
    }
  }
  return out;
}

// Runs fn with the entry's host calls recorded.
template <typename Fn>
std::vector<HostCall> recorded(files_entry &e, Fn fn) {
  // The namespace is given the address of this local list, so recording has to be switched off
  // again before the function returns. It also keeps calls made later, while the expected list is
  // put together, out of the log.
  std::vector<HostCall> log;
  e.space().record_calls(&log);
  fn();
  e.space().record_calls(nullptr);
  return log;
}

// The writer finishes one row before it starts the next, so the log alternates between id and
// value, eight calls for the four rows. Asking for all ids first would fail here.
TEST(CookieHostCalls, WriterAsksEveryRowsIdThenItsValue) {
  // The entry lacks FNS_MAGIC_TYPE: its value is still asked for.
  files_entry e{{.filename = "*.c", .offset = "0", .match = "1"}};
  const auto log = recorded(e, [&] { e.cookie(); });
  std::vector<HostCall> expected;
  for (const char *name : recorded_names) {
    expected.push_back(asks_id(e, name));
    expected.push_back(asks_value(e, name));
  }
  EXPECT_EQ(shown(log), shown(expected));
}

// Once a name turns out to be unknown the writer leaves that row, so four ids are asked but only
// two values.
TEST(CookieHostCalls, WriterAsksNoValueForAnUnknownName) {
  files_entry e{{.filename = "*.c"}, {"FNS_FILENAME", "FNS_MAGIC_TYPE"}};
  const auto log = recorded(e, [&] { e.cookie(); });
  const std::vector<HostCall> expected = {
      asks_id(e, "FNS_MAGIC_OFFSET"), asks_id(e, "FNS_MAGIC_TYPE"), asks_value(e, "FNS_MAGIC_TYPE"),
      asks_id(e, "FNS_MAGIC_MATCH"),  asks_id(e, "FNS_FILENAME"),   asks_value(e, "FNS_FILENAME"),
  };
  EXPECT_EQ(shown(log), shown(expected));
}

// An entry, a cookie that parses, and how far down the table the reader gets with them.
struct reader_calls_case {
  const char *what;
  attributes in;
  const char *cookie;
  int32_t agrees;
  int rows_asked;  // rows whose id and value are asked, in table order
};

// Rows that are absent on both sides agree and are passed. So in the second case the offset found
// only in the cookie ends the search at row 1, and in the third the offset row passes and the
// entry's extra type ends it at row 2. A wrong type word in the triple still lets the row's value
// be asked for, hence 4 in the last case.
const reader_calls_case reader_calls_cases[] = {
    {"agreement asks all four rows",
     {.filename = "*.c", .offset = "0"}, "(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_FILENAME,no-type,<*.c>)", 1, 4},
    {"a cookie value the entry lacks stops at its row",
     {.filename = "*.c"}, "(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_FILENAME,no-type,<*.c>)", 0, 1},
    {"an entry value the cookie lacks stops at its row",
     {.filename = "*.c", .type = "long"}, "(FNS_FILENAME,no-type,<*.c>)", 0, 2},
    {"a different value stops at its row",
     {.filename = "*.c", .offset = "0", .type = "long", .match = "1"},
     "(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_MAGIC_TYPE,no-type,<long>)(FNS_MAGIC_MATCH,no-type,<2>)"
     "(FNS_FILENAME,no-type,<*.c>)", 0, 3},
    {"a wrong type stops at its row",
     {.filename = "*.c"}, "(FNS_FILENAME,other,<*.c>)", 0, 4},
};

TEST(CookieHostCalls, ReaderAsksRowByRowAndStopsAtTheFirstDisagreement) {
  for (const auto &c : reader_calls_cases) {
    SCOPED_TRACE(c.what);
    files_entry e{c.in};
    int32_t result = -1;
    const auto log = recorded(e, [&] { result = e.agrees(c.cookie); });
    EXPECT_EQ(result, c.agrees);
    std::vector<HostCall> expected;
    // The row that settles the answer is counted too, with both its calls.
    for (int row = 0; row < c.rows_asked; ++row) {
      expected.push_back(asks_id(e, recorded_names[row]));
      expected.push_back(asks_value(e, recorded_names[row]));
    }
    EXPECT_EQ(shown(log), shown(expected));
  }
}

// The reader differs from the writer here: for an unknown name it still asks for the value, with
// id 0, if the cookie has no triple for that name. If the cookie has one, the unknown id alone
// settles the disagreement, and the log ends after a single call.
TEST(CookieHostCalls, ReaderAsksTheValueForIdZeroUnlessTheCookieHasOne) {
  // The namespace does not know FNS_MAGIC_OFFSET.
  const std::vector<std::string> names = {"FNS_FILENAME", "FNS_MAGIC_TYPE", "FNS_MAGIC_MATCH"};
  {
    files_entry e{{.filename = "*.c"}, names};
    int32_t result = -1;
    const auto log = recorded(e, [&] { result = e.agrees("(FNS_FILENAME,no-type,<*.c>)"); });
    EXPECT_EQ(result, 1);
    // The literal 0 selects the overload that takes an id, not the one that takes a name.
    std::vector<HostCall> expected = {asks_id(e, "FNS_MAGIC_OFFSET"), asks_value(e, 0)};
    // Starts at 1 because the unknown offset row is already in the list.
    for (int row = 1; row < 4; ++row) {
      expected.push_back(asks_id(e, recorded_names[row]));
      expected.push_back(asks_value(e, recorded_names[row]));
    }
    EXPECT_EQ(shown(log), shown(expected));
  }
  {
    files_entry e{{.filename = "*.c"}, names};
    int32_t result = -1;
    const auto log =
        recorded(e, [&] { result = e.agrees("(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_FILENAME,no-type,<*.c>)"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown(log), shown({asks_id(e, "FNS_MAGIC_OFFSET")}));
  }
}

// Parsing comes before the first question to the host. A fault at the very end of the text, or a
// name outside the table, therefore has to leave the log empty, however good the triples before it
// are.
TEST(CookieHostCalls, ReaderAsksNothingForACookieThatDoesNotParse) {
  const char *cookies[] = {
      "",
      "(FNS_FILENAME,no-type,<*.c>) ",
      "(BOGUS,no-type,<x>)",
      "(FNS_FILENAME,no-type,<a\\qb>)",
      "(FNS_FILENAME,no-type,<*.c",
      "(FNS_FILENAME,no-type,<*.c>",
      "(FNS_FILENAME,no-type,*.c>)",
      "(FNS_FILENAME;no-type;<*.c>)",
      // The first triple alone would already disagree; the host is still
      // not asked, as the whole cookie is parsed first.
      "(FNS_MAGIC_OFFSET,no-type,<9>)(FNS_FILENAME,no-type,<*.c>)x",
      "(FNS_FILENAME,no-type,<*.c>)(FNS_MAGIC_MASK,no-type,<1>)",
  };
  for (const char *cookie : cookies) {
    SCOPED_TRACE(printable(cookie));
    files_entry e{{.filename = "*.c"}};
    int32_t result = -1;
    const auto log = recorded(e, [&] { result = e.agrees(cookie); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown(log), "");
  }
  // The null cookie is tried apart from the loop, since printable needs a text for the trace.
  files_entry e{{.filename = "*.c"}};
  const auto log = recorded(e, [&] { EXPECT_EQ(e.agrees(nullptr), 0); });
  EXPECT_EQ(shown(log), "");
}

// The value holds both characters that need an escape, so the reader has something to decode.
// Decoding in place would shorten the text, and the comparison at the end would notice.
TEST(CookieHostCalls, ReaderLeavesTheCookieTextUnwritten) {
  files_entry e{{.filename = "a>b\\c"}};
  const std::string cookie = e.cookie();
  // A writable copy with its own terminator, so that a reader that did write would change the copy
  // and leave the string it is compared with intact.
  std::vector<char> text(cookie.begin(), cookie.end());
  text.push_back('\0');
  EXPECT_EQ(e.agrees(text.data()), 1);
  EXPECT_EQ(std::string(text.data()), cookie);
}

}  // namespace
