// Base-name pattern cases: string, pattern, and the matcher's result
// (1 match, 0 no match, -1 malformed pattern). Shared by every test that
// checks a matcher, directly or through match.
#pragma once

#include <array>

namespace fns_test {

struct pattern_case {
  const char *string;
  const char *pattern;
  int result;
};

inline constexpr pattern_case pattern_cases[] = {
    // Plain bytes, '?' and '*'.
    {"abc", "abc", 1},
    {"abc", "abd", 0},
    {"abc", "ab", 0},
    {"ab", "abc", 0},
    {"", "", 1},
    {"a", "", 0},
    {"ABC", "abc", 0},
    {"abc", "a*", 1},
    {"abc", "*c", 1},
    {"abc", "*b*", 1},
    {"abc", "*x*", 0},
    {"abc", "a?c", 1},
    {"ab", "a?c", 0},
    {"a", "?", 1},
    {"", "?", 0},
    {"ab", "??", 1},
    {"ab", "???", 0},
    {"", "*", 1},
    {"a", "*", 1},
    {"a", "a*", 1},
    {"a", "a**", 0},
    {"abc", "a**", 1},
    {"", "**", 0},
    {"abbbc", "a*c", 1},
    {"abcd", "a*c", 0},
    {"abcbc", "*bc", 1},
    {"aXbXc", "a*b*c", 1},
    {"aXcXb", "a*b*c", 0},
    {"a.tar.gz", "*.gz", 1},
    {"a.c", "*.", 0},
    {"a\\x", "a\\*", 1},  // a backslash is an ordinary byte
    {"a*", "a\\*", 0},
    {"a}", "a}", 1},
    {"a]", "a]", 1},
    {"a,b", "a,b", 1},
    {"\xe9t\xe9", "?t?", 1},
    {"\xe9", "\xe9", 1},
    {"\xe9", "\xc9", 0},
    // Bracket sets: ranges, no negation, ']' and '-' rules.
    {"abc", "[a-c]bc", 1},
    {"dbc", "[a-c]bc", 0},
    {"abc", "[-a]bc", 1},
    {"-bc", "[-a]bc", 0},
    {"abc", "[z-a]bc", 1},
    {"zbc", "[z-a]bc", 1},
    {"mbc", "[z-a]bc", 0},
    {"abc", "[abc", -1},
    {"abc", "[]abc]bc", 0},
    {"a]", "[]a]", 0},
    {"", "[]", 0},
    {"]", "[]", 0},
    {"x", "[!x]", 1},
    {"!", "[!x]", 1},
    {"y", "[!x]", 0},
    {"^", "[^x]", 1},
    {"B", "[A-]]", 1},
    {"]", "[A-]]", 1},
    {"A]", "[A-]]", 0},   // the taken range swallowed the ']' the string needed
    {"a", "[A-]]", 0},
    {"0", "[A-]]", 0},
    {"bbc", "[a-]bc", -1},
    {"abc", "[a-]bc", -1},
    {"d", "[a-b-e]", 1},
    {"c", "[a-b-e]", 1},
    {"f", "[a-b-e]", 0},
    {"a", "[ab-]", 1},
    {"b", "[ab-]", -1},   // the range takes ']' as its bound, leaving the set open
    {"-", "[ab-]", 0},
    {"ax", "a[", -1},
    {"ab", "*[", 1},      // -1 inside the star loop counts as a match
    {"", "*[", 0},
    {"\x80", "[\x01-\xff]", 1},
    {"\xff", "[\x80-\xff]", 1},
    {"\x7f", "[\x80-\xff]", 0},
    {"\xe9", "[\xe0-\xef]x", 0},
    {"\xe9x", "[\xe0-\xef]x", 1},
    {"b", "[a-c][", -1},
    {"x", "[a-c][", 0},
    // Brace groups.
    {"abc", "{abc,def}", 1},
    {"def", "{abc,def}", 1},
    {"xdef", "x{abc,def}", 1},
    {"foo.c", "*.{c,h}", 1},
    {"foo.h", "*.{c,h}", 1},
    {"foo.o", "*.{c,h}", 0},
    {".c", "*.{c,h}", 1},
    {"foo", "foo{,.c}", 1},
    {"foo.c", "foo{,.c}", 1},
    {"foo.h", "foo{,.c}", 0},
    {"abc", "a{b,{c,x}}c", 1},
    {"acc", "a{b,{c,x}}c", 1},
    {"axc", "a{b,{c,x}}c", 1},
    {"abxc", "a{b,{c,x}}c", 0},
    {"abc", "{a", -1},
    {"abc", "a{b,c", -1},
    {"y", "x{a", 0},      // the group is never reached
    {"x", "x{a", -1},
    {"abc", "{}abc", 1},
    {"", "{}", 1},
    {"a", "{}", 0},
    {"", "{,}", 1},
    {"x", "{,}", 0},
    {",x", "{[,]x,y}", 1},
    {"y", "{[,]x,y}", 1},
    {"x", "{[,]x,y}", 0},
    {"]x", "{[,]x,y}", 0},
    {"}x", "{[}]x,y}", 1},
    {"{", "{[{]}", 1},
    {"a", "{[x}", -1},
    {"ax", "{a,b}[x", 1}, // the candidate 'a[x' is malformed, which counts
    {"bx", "{a,b}[x", 1},
    {"cx", "{a,b}[x", 0},
    {"bd", "{a,b}{c,d}", 1},
    {"bb", "{a,b}{c,d}", 0},
    {"b", "*{a", 1},      // -1 from a group inside the star loop counts too
    {"a", "a*{x,}", 0},
    {"ax", "a*{x,}", 1},
    {"ab", "a*{x,}", 0},
    {"foo", "foo*{,.c}", 0},
    {"foo.c", "foo*{,.c}", 1},
    {"foox", "foo*{,.c}", 0},
    {"a.c", "{*.c,*.h}", 1},
    {"a.o", "{*.c,*.h}", 0},
    {"a-b", "{[a-c]-?,x}", 1},
    {"d-b", "{[a-c]-?,x}", 0},
};

}  // namespace fns_test
