// The name filter reads a pattern's first bracket set for every byte in one
// pass. Its bytes must be exactly those the set reader, read byte by byte,
// does not refuse: every set text up to 6 bytes over the bytes that steer a
// reading ('-' and ']' among them, low and high bytes for the ranges), and
// long ones whose ranges take many ']'s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/pattern/bracket_set.h"
#include "module/pattern/name_filter.h"
#include "module/pattern/pattern_form.h"

namespace {

using fns::text_cursor;

bool lead_bit(const fns::name_filter &f, unsigned b) { return ((f.lead[b >> 5U] >> (b & 31U)) & 1U) != 0; }

// What the reader, byte by byte, says of a name starting with b.
bool first_set_lets(const std::string &pattern, unsigned b) {
  text_cursor members{reinterpret_cast<const unsigned char *>(pattern.c_str()) + 1};
  return fns::read_bracket_set(members, static_cast<unsigned char>(b)) != fns::set_miss;
}

void expect_leads_as_read(const std::string &pattern) {
  const auto *p = reinterpret_cast<const unsigned char *>(pattern.c_str());
  const fns::name_filter f =
      fns::make_name_filter(p, static_cast<uint32_t>(pattern.size()), fns::form_general);
  for (unsigned b = 0; b < 256; ++b)
    ASSERT_EQ(lead_bit(f, b), first_set_lets(pattern, b)) << "pattern '" << pattern << "', byte " << b;
}

TEST(NameFilter, FirstSetLeadsAreTheBytesItsReaderLetsThrough) {
  const std::string alphabet{"-]ab\x01\xff"};
  std::vector<std::string> texts{""};
  for (std::size_t length = 0; length <= 6; ++length) {
    std::vector<std::string> longer;
    for (const std::string &t : texts) {
      expect_leads_as_read("[" + t);
      if (length < 6)
        for (const char c : alphabet) longer.push_back(t + c);
    }
    texts.swap(longer);
  }
}

TEST(NameFilter, LongRangesThatTakeManyClosingBrackets) {
  std::string stretch = "[\x01-";
  for (int k = 0; k < 300; ++k) stretch += std::string("]") + static_cast<char>('A' + k % 50) + "-";
  for (const std::string &p : {stretch, stretch + "]", stretch + "]x]", std::string("[z-a]"), std::string("[]"),
                               std::string("[-]"), std::string("[a-]]"), std::string("[a-b-e]")})
    expect_leads_as_read(p);
}

TEST(NameFilter, FixedEndSetsHoldTheBytesTheyTake) {
  const std::vector<std::string> sets{"[abc]", "[a-c]", "[z-a]", "[-a]", "[a-b-e]", "[!x]", "[\x01-\xff]", "[]"};
  for (const std::string &set : sets) {
    const std::string pattern = "*" + set;
    uint32_t bytes[1][8] = {};
    const uint32_t kept = fns::fixed_tail_sets(reinterpret_cast<const unsigned char *>(pattern.c_str()), bytes, 1);
    if (set == "[]") {
      EXPECT_EQ(kept, 0U) << "an empty set promises nothing";
      continue;
    }
    ASSERT_EQ(kept, 1U) << set;
    for (unsigned b = 1; b < 256; ++b) {
      text_cursor members{reinterpret_cast<const unsigned char *>(set.c_str()) + 1};
      const bool takes = fns::read_bracket_set(members, static_cast<unsigned char>(b)) == fns::set_hit;
      ASSERT_EQ(((bytes[0][b >> 5U] >> (b & 31U)) & 1U) != 0, takes) << set << ", byte " << b;
    }
  }
}

}  // namespace
