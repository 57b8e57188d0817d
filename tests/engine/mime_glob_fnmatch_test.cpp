// shared-mime-info's patterns are fnmatch's: a pattern the conversion
// spells must match, through the module's matcher, exactly the base names
// that glibc's fnmatch matches (C locale, no flags, so '.' is plain),
// byte by byte over every byte a base name holds.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/mimeinfo/mime_glob.h"
#include "module/pattern/fns_match.h"

namespace {

// Every name of one and two bytes (any byte but the terminator and '/'),
// then three- and four-byte names over the bytes where sets begin or end.
std::vector<std::string> names() {
  std::vector<std::string> out;
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    if (b != '/') bytes += static_cast<char>(b);
  for (const char a : bytes) out.emplace_back(1, a);
  for (const char a : bytes)
    for (const char b : bytes) out.push_back(std::string{a, b});
  const std::string edges = "\t ,-.09AZaz[\\]^_f~";
  for (const char a : edges)
    for (const char b : edges)
      for (const char c : edges) {
        out.push_back(std::string{a, b, c});
        for (const char d : edges) out.push_back(std::string{a, b, c, d});
      }
  return out;
}

TEST(MimeGlob, SpeltPatternsMatchWhatFnmatchMatches) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const char *const globs[] = {
      "[[:alnum:]]", "[[:alpha:]]", "[[:blank:]]", "[[:cntrl:]]", "[[:digit:]]", "[[:graph:]]",
      "[[:lower:]]", "[[:print:]]", "[[:punct:]]", "[[:space:]]", "[[:upper:]]", "[[:xdigit:]]",
      "[[:digit:]]*.f", "*[[:upper:]]", "?[[:punct:]]", "[[:alpha:]_][[:alnum:]]", "x[[:digit:][:lower:]_]",
      "*.[,-]", "*.[+--]", "[[-^]?", "[]\\\\]*", "[]a\\\\]", "[[-a]", "[#-~]", "[ -.]x",
      "*.[", "[\\[:digit:]]", "a*[[:space:]]*", "\\*?", "[\\]]",
  };
  const std::vector<std::string> all = names();
  for (const char *glob : globs) {
    const host::GlobPattern converted = host::convert_glob(glob, true);
    ASSERT_TRUE(converted.refusal.empty()) << glob << ": " << converted.refusal;
    std::size_t matched = 0;
    for (const std::string &name : all) {
      const bool reference = fnmatch(glob, name.c_str(), 0) == 0;
      // The module lets a name pass on 1, and on -1 for a malformed pattern,
      // which a spelt pattern must never be.
      const int module = fns::fns_match(name.c_str(), converted.module_text.c_str());
      ASSERT_NE(module, -1) << glob << " as " << converted.module_text << " on " << testing::PrintToString(name);
      ASSERT_EQ(module == 1, reference) << glob << " as " << converted.module_text << " on "
                                        << testing::PrintToString(name);
      matched += reference ? 1 : 0;
    }
    EXPECT_GT(matched, 0U) << glob;  // the comparison saw names of both kinds
    EXPECT_LT(matched, all.size()) << glob;
  }
}

}  // namespace
