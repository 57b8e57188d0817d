// One cookie triple parsed in place: the parts it yields, where the cursor
// ends, and every way a triple can be malformed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/cookie/cookie_split.h"

namespace {

// Each row of the table drives one call of the parser on a fresh writable copy of its text. A row
// with a null name only has to make the call return 0; any other row fixes the three parts and the
// unread remainder. A second test keeps one cursor across several calls, so each triple must leave
// it exactly at the start of the next.
struct split_case {
  const char *text;
  const char *name;  // null: the triple is malformed
  const char *type;
  const char *value;
  const char *rest;  // what the cursor points at afterwards
};

// The value runs to the first unescaped '>', which ')' must follow at once: "<\>>" gives ">",
// while "<C>>" is malformed. Rows that give only a null name leave the remaining fields null as
// well.
const split_case split_cases[] = {
    {"(FNS_FILENAME,no-type,<*.c>)", "FNS_FILENAME", "no-type", "*.c", ""},
    {"(A,B,<C>)(D,E,<F>)", "A", "B", "C", "(D,E,<F>)"},
    {"(A,B,<C>) ", "A", "B", "C", " "},
    {"(,,<>)", "", "", "", ""},
    {"(A,B,<a\\>b\\\\c>)", "A", "B", "a>b\\c", ""},
    {"(A,B,<\\\\>)", "A", "B", "\\", ""},
    {"(A,B,<\\>>)", "A", "B", ">", ""},
    {"(A,B,<,()<>)", "A", "B", ",()<", ""},
    {"(A,B<x,<C>)", "A", "B<x", "C", ""},
    {"(A(,B),<C>)", "A(", "B)", "C", ""},
    {"(A,B,<C>))", "A", "B", "C", ")"},
    // Malformed.
    {"", nullptr},
    {" (A,B,<C>)", nullptr},
    {"A,B,<C>)", nullptr},
    {"(", nullptr},
    {"(A", nullptr},
    {"(A,", nullptr},
    {"(A,B", nullptr},
    {"(A,B,", nullptr},
    {"(A,B,<", nullptr},
    {"(A,B,<C", nullptr},
    {"(A,B,<C>", nullptr},
    {"(A,B,<C)", nullptr},
    {"(A,B,C>)", nullptr},
    {"(A,B, <C>)", nullptr},
    {"(A,B<C>)", nullptr},
    {"(AB<C>)", nullptr},
    {"(A,B,C,<D>)", nullptr},
    {"(A,B,<C>>)", nullptr},
    {"(A,B,<C> )", nullptr},
    {"(A,B,<C>x", nullptr},
    {"(A,B,<a\\qb>)", nullptr},
    {"(A,B,<a\\n>)", nullptr},
    {"(A,B,<a\\", nullptr},
    {"(A,B,<a\\>", nullptr},
    {"(A,B,<a\\>)", nullptr},
};

TEST(CookieSplit, TripleTable) {
  for (const auto &c : split_cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    // The copy includes the terminating zero, so end lies one past it and an empty text still has
    // one readable byte.
    std::vector<char> copy(c.text, c.text + std::strlen(c.text) + 1);
    char *const begin = copy.data();
    char *const end = begin + copy.size();
    char *cursor = begin;
    char *name = nullptr;
    char *value = nullptr;
    char *type = nullptr;
    // The value pointer is passed before the type, unlike the order in the text.
    const int result = fns::cookie_split(&cursor, &name, &value, &type);
    if (c.name == nullptr) {
      EXPECT_EQ(result, 0);
      // Going on would hand the null rest to strlen.
      continue;
    }
    ASSERT_NE(result, 0);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(type, c.type);
    EXPECT_STREQ(value, c.value);
    // The parts are terminated in place, inside the copy.
    for (const char *part : {name, type, value}) {
      EXPECT_GE(part, begin);
      EXPECT_LT(part, end);
    }
    // For "(A,B,<C>)(D,E,<F>)" this is 18 - 9, so the cursor stands at offset 9, on the second
    // '('.
    EXPECT_EQ(cursor, begin + (std::strlen(c.text) - std::strlen(c.rest)));
    EXPECT_STREQ(cursor, c.rest);
  }
}

TEST(CookieSplit, ConsecutiveTriplesFromOneCursor) {
  std::string text = "(A,t1,<x\\>y>)(B,t2,<>)(C,t3,<\\\\>)";
  std::vector<char> copy(text.begin(), text.end());
  // Appending may reallocate, so the cursor is taken only afterwards.
  copy.push_back('\0');
  char *cursor = copy.data();
  const char *expected[][3] = {{"A", "t1", "x>y"}, {"B", "t2", ""}, {"C", "t3", "\\"}};
  for (const auto &triple : expected) {
    SCOPED_TRACE(triple[0]);
    char *name = nullptr;
    char *value = nullptr;
    char *type = nullptr;
    ASSERT_NE(fns::cookie_split(&cursor, &name, &value, &type), 0);
    EXPECT_STREQ(name, triple[0]);
    EXPECT_STREQ(type, triple[1]);
    EXPECT_STREQ(value, triple[2]);
  }
  EXPECT_EQ(*cursor, '\0');
  // Dropped backslashes shorten the values but not the distance travelled: 13 + 9 + 11 = 33 bytes.
  EXPECT_EQ(cursor, copy.data() + text.size());
}

}  // namespace
