// Number texts: read as "%li" reads a long, keeping the low 32 bits.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "module/entry/number_text.h"

namespace {

struct number_case {
  const char *text;
  uint32_t value;
};

const number_case number_cases[] = {
    {"0", 0},
    {"7", 7},
    {"42", 42},
    {"+42", 42},
    {"-42", 0xffffffd6},
    {"0x10", 16},
    {"0X1F", 31},
    {"0xAbC", 0xabc},
    {"-0x10", 0xfffffff0},
    {"+0x10", 16},
    {"010", 8},
    {"0777", 0777},
    {"-010", 0xfffffff8},
    {"00", 0},
    {"08", 0},      // the '0' is octal and '8' ends it
    {"0x", 0},
    {"0xg", 0},
    {"0x1fz", 31},
    {"42abc", 42},
    {"1e5", 1},
    {"12 34", 12},
    {"", 0},
    {"   ", 0},
    {"abc", 0},
    {"+", 0},
    {"-", 0},
    {"+-1", 0},
    {"- 1", 0},
    {" \t\n\v\f\r42", 42},
    {"  -7", 0xfffffff9},
    {"2147483647", 0x7fffffff},
    {"-2147483648", 0x80000000},
    // Beyond 32 bits: the low 32 bits of the value read.
    {"0xffffffff", 0xffffffff},
    {"4294967295", 0xffffffff},
    {"0x80000000", 0x80000000},
    {"2147483648", 0x80000000},
    {"0x100000001", 1},
    {"4294967296", 0},
    {"-1", 0xffffffff},
    {"-4294967295", 1},
    {"-2147483649", 0x7fffffff},
    {"037777777777", 0xffffffff},
    {"040000000001", 1},
    {"0x1ffffffffffffffff", 0xffffffff},
    {"99999999999999999999", 0x630fffff},
    {"0x123456789abcdef0", 0x9abcdef0},
};

TEST(Atolo, NumberTable) {
  for (const auto &c : number_cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(fns::atolo(c.text), c.value);
  }
}

// What "%li" yields for a text whose value fits a long, cut to 32 bits.
uint32_t scanned(const std::string &text) {
  long value = 0;
  if (std::sscanf(text.c_str(), "%li", &value) != 1) value = 0;
  return static_cast<uint32_t>(static_cast<unsigned long>(value));
}

TEST(Atolo, AgreesWithScanfForValuesInRange) {
  std::mt19937_64 random{20260101};
  const char *prefixes[] = {"", " ", "\t ", "+", "-", " -", " +"};
  const char *suffixes[] = {"", " ", "z", "9", "8", ".5", "x1", "g", "\n7"};
  for (int round = 0; round < 4000; ++round) {
    // Magnitudes of every size, long's range included.
    const unsigned shift = static_cast<unsigned>(random() % 63);
    const unsigned long magnitude = static_cast<unsigned long>(random() >> (shift + 1));
    char digits[64];
    switch (random() % 4) {
      case 0: std::snprintf(digits, sizeof digits, "%lu", magnitude); break;
      case 1: std::snprintf(digits, sizeof digits, "0x%lx", magnitude); break;
      case 2: std::snprintf(digits, sizeof digits, "0X%lX", magnitude); break;
      default: std::snprintf(digits, sizeof digits, "0%lo", magnitude); break;
    }
    const std::string text = std::string(prefixes[random() % std::size(prefixes)]) + digits +
                             suffixes[random() % std::size(suffixes)];
    // A digit suffix can carry the value past long's range, where "%li"
    // saturates and the low 32 bits are kept instead (see the table above).
    errno = 0;
    (void)std::strtol(text.c_str(), nullptr, 0);
    if (errno == ERANGE) continue;
    SCOPED_TRACE("'" + text + "'");
    EXPECT_EQ(fns::atolo(text.c_str()), scanned(text));
  }
  // Texts without a number, and prefixes standing alone.
  for (const char *text : {"", " ", "x", "-x", "+ 1", "0x", "0xq", "-0x", "0", "-0", "0009", "  0x0"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    EXPECT_EQ(fns::atolo(text), scanned(text));
  }
}

}  // namespace
