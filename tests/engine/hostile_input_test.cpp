// Databases built to hurt: deep nesting, many patterns of one length, long
// chains of subclasses, bytes TOML cannot hold, a file with no end. Each
// gives a result or an error that says where, in time and memory linear in
// its size (the sizes here are modest; bench figures are in the README).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/database/database.h"
#include "engine/database/file_text.h"
#include "engine/mimeinfo/mime_convert.h"
#include "engine/mimeinfo/mime_glob.h"
#include "engine/mimeinfo/mime_info.h"
#include "engine/mimeinfo/mime_magic.h"

namespace {

const std::string header =
    "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
const std::string footer = "</mime-info>\n";

std::string nested_matches(int depth) {
  std::string text = header + "<mime-type type=\"a/b\"><magic>\n";
  for (int i = 0; i < depth; ++i) text += "<match type=\"byte\" offset=\"" + std::to_string(i) + "\" value=\"1\">";
  for (int i = 0; i < depth; ++i) text += "</match>";
  return text + "\n</magic></mime-type>\n" + footer;
}

// Turns the result of add_xml into text that can be compared: an empty string means the file was
// accepted, anything else is the message of the error.
std::string error_of(const std::variant<std::monostate, host::MimeInfoError> &added) {
  const auto *error = std::get_if<host::MimeInfoError>(&added);
  return error == nullptr ? "" : error->message;
}

// Builds the database from a conversion and hands its ownership to the caller. A failure is
// recorded here but does not stop the calling test, so callers have to check for null before using
// the result.
std::unique_ptr<host::Database> database_of(const host::MimeConversion &conversion) {
  auto made = conversion.database("t.xml (as TOML)");
  if (auto *error = std::get_if<host::DatabaseError>(&made)) {
    ADD_FAILURE() << error->message();
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<host::Database>>(made));
}

// Checks both sides of the limit: 64 levels convert to a chain of entries whose depth counts from
// 0, so the last has depth 63, while 65 and 20000 levels give an error at the first <match> too
// many.
TEST(HostileMimeInfo, MatchesNestedUpTo64LevelsAreReadAndDeeperOnesRefusedWithTheirPlace) {
  host::MimeInfo kept;
  ASSERT_EQ(error_of(kept.add_xml(nested_matches(64), "t.xml")), "");
  const host::MimeConversion conversion = host::convert_mime_info(kept);
  EXPECT_TRUE(conversion.refusals.empty());
  const auto db = database_of(conversion);
  ASSERT_NE(db, nullptr);
  // One entry a level, each refining the one before; the fallbacks after.
  ASSERT_EQ(db->entries().size(), 64U + 2U);
  EXPECT_EQ(db->entries()[63].depth, 63);
  EXPECT_EQ(db->entries()[63].mime, "a/b");
  // Names stay short: the place of each level, not a path of texts.
  for (const auto &entry : db->entries()) EXPECT_LT(entry.name.size(), 200U) << entry.name;

  // The 65th <match> stands on line 4, after 64 others.
  for (const int depth : {65, 20000}) {
    // A fresh MimeInfo for each depth, so that nothing read from the previous text can affect this
    // one.
    host::MimeInfo refused;
    const std::string error = error_of(refused.add_xml(nested_matches(depth), "t.xml"));
    // rfind with position 0 matches only at the start of the string, so this is a prefix test; the
    // column is left open here and checked exactly below.
    EXPECT_EQ(error.rfind("t.xml:4:", 0), 0U) << error;
    EXPECT_NE(error.find(": <match> elements nested more than 64 deep"), std::string::npos) << error;
  }
  const std::string text = nested_matches(65);
  const std::size_t line_start = text.find("<match");
  std::size_t at = line_start;
  // Starting from the first <match>, 64 steps forward land on the 65th. Closing tags are not
  // counted, since "</match" does not contain "<match". The first one opens its line, so the
  // distance from it plus 1 is the column.
  for (int i = 0; i < 64; ++i) at = text.find("<match", at + 1);
  host::MimeInfo again;
  EXPECT_EQ(error_of(again.add_xml(text, "t.xml")),
            "t.xml:4:" + std::to_string(at - line_start + 1) + ": <match> elements nested more than 64 deep");
}

TEST(HostileMimeInfo, ErrorsSayLineAndColumn) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"<?xml version='1.0'?>\n  <other/>", "t.xml:2:3: not a shared-mime-info file (its root element is 'other', not 'mime-info')"},
      {"<mime-info>\n<mime-type type='a/b'>\n  </mime-info>", "t.xml:3:5: "},
      {"<mime-info>\n <mime-type type='nameless'/></mime-info>", "t.xml:2:2: a mime-type without a type name"},
      {"<!-- only a comment -->", "t.xml:1:23: No document element found"},
  };
  for (const Case &c : cases) {
    host::MimeInfo info;
    // The second add_xml, in the failure message, runs only when the expectation fails, so a
    // passing case reads its text once.
    EXPECT_EQ(error_of(info.add_xml(c.text, "t.xml")).rfind(c.message, 0), 0U)
        << error_of(info.add_xml(c.text, "t.xml"));
  }
  // A byte order mark and white space before the first tag must not hide that the text is XML.
  EXPECT_TRUE(host::looks_like_xml("\xEF\xBB\xBF \n<other/>"));
  EXPECT_FALSE(host::looks_like_xml("attributes = []\n"));
  EXPECT_FALSE(host::looks_like_xml(""));
}

// Offsets too large for the type must be named as such, not wrapped into something that looks
// valid or reversed. Cut to 32 bits, 4294967296 would become 0 and turn the first case into the
// harmless range 0:0; as a signed 32-bit number, 2147549183 would be negative and the second case
// would look like a range backwards.
TEST(HostileMimeInfo, OffsetsPastTheLargestAreToldFromRangesBackwards) {
  struct Case {
    const char *offset;
    const char *reason;
  };
  const Case cases[] = {
      {"0:4294967296", "offset '0:4294967296' is past the largest offset, 2147483647"},
      {"2147483647:2147549183", "offset '2147483647:2147549183' is past the largest offset, 2147483647"},
      {"99999999999999999999999", "offset '99999999999999999999999' is past the largest offset, 2147483647"},
      {"9:2", "offset '9:2' is a range N:M with N > M"},
      {"x", "offset 'x' is not a whole number"},
      {"1:", "offset '1:' is not a range N:M of whole numbers"},
      {"-1", "offset '-1' is not a whole number"},
  };
  for (const Case &c : cases) {
    host::MimeMatch match;
    match.type = "byte";
    match.value = "1";
    match.offset = c.offset;
    EXPECT_EQ(host::convert_match(match).refusal, c.reason);
  }
  // The accepted counterpart of the second case: the same distance of 65536 between the ends, but
  // finishing exactly on the largest offset, 2147483647.
  host::MimeMatch fine;
  fine.type = "byte";
  fine.value = "1";
  fine.offset = "2147418111:2147483647";
  EXPECT_EQ(host::convert_match(fine).refusal, "");
}

// Every pair of patterns that share a name is found through the index of
// tails, whatever sets, stars and cases they hold.
TEST(HostileMimeInfo, TheTailIndexFindsEveryPatternThatSharesAName) {
  const std::vector<std::pair<const char *, bool>> patterns = {
      {"*.dat", false}, {"*.DAT", true},  {"*.dat", true},  {"*.d?t", false}, {"*.[a-e]at", false},
      {"*at", false},   {"*", false},     {"a*", false},    {"*.[Dd]", false}, {"x.dat", false},
      {"?.dat", false}, {"*.da*", false}, {"core", false},  {"*[0-9]", false}, {"*.tar.gz", false},
      {"*.gz", false},  {"*z", true},     {"*Z", true},     {"*.Z", false},   {"*[zZ]", true},
  };
  std::vector<host::GlobPattern> read;
  // Each pattern is added under its position in read, so the numbers the index gives back can be
  // compared directly with j below.
  host::GlobTailIndex index;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    read.push_back(host::convert_glob(patterns[i].first, patterns[i].second));
    ASSERT_EQ(read.back().refusal, "") << patterns[i].first;
    index.add(read.back(), i);
  }
  std::size_t shared = 0, left_out = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The candidates may include patterns that share no name with this one, but must not miss one
    // that does. globs_intersect, which compares two patterns directly, decides which pairs have
    // to be listed.
    std::vector<std::size_t> found;
    index.candidates(read[i], found);
    // j also passes over i itself. A pattern shares its own names, so these pairs alone can bring
    // shared up to read.size(); the check after the loops asks for more, which takes two different
    // patterns that overlap.
    for (std::size_t j = 0; j < read.size(); ++j) {
      const bool listed = std::find(found.begin(), found.end(), j) != found.end();
      if (host::globs_intersect(read[i], read[j])) {
        ++shared;
        EXPECT_TRUE(listed) << patterns[i].first << " and " << patterns[j].first;
      } else if (!listed) {
        ++left_out;
      }
    }
  }
  // The table has both kinds of pairs, and the index leaves some out.
  EXPECT_GT(shared, read.size());
  // An index that listed every pattern for every query would pass the checks above; this one makes
  // sure that it narrows the search.
  EXPECT_GT(left_out, 0U);
}

// With 20000 patterns of equal length, length cannot tell them apart, and comparing every pair
// would take about 200 million comparisons. Only x/t7 and x/again share a pattern, so exactly one
// entry may have a parent.
TEST(HostileMimeInfo, ManyTypesWithPatternsOfOneLengthConvert) {
  constexpr int types = 20000;
  std::string text = header;
  for (int i = 0; i < types; ++i) {
    char glob[16];
    // The number is padded to seven digits to keep all patterns the same length: type 7 gets
    // *.e0000007, the pattern repeated below.
    std::snprintf(glob, sizeof glob, "*.e%07d", i);
    text += "<mime-type type=\"x/t" + std::to_string(i) + "\"><glob pattern=\"" + glob + "\"/></mime-type>\n";
  }
  // Two of them share a pattern: the one conflict among them.
  text += "<mime-type type=\"x/again\"><glob pattern=\"*.e0000007\"/>"
          "<magic><match type=\"string\" offset=\"0\" value=\"again\"/></magic></mime-type>\n" + footer;
  host::MimeInfo info;
  ASSERT_EQ(error_of(info.add_xml(text, "t.xml")), "");
  const host::MimeConversion conversion = host::convert_mime_info(info);
  const auto db = database_of(conversion);
  ASSERT_NE(db, nullptr);
  std::size_t children = 0;
  for (const auto &entry : db->entries())
    if (entry.parent != host::no_parent) {
      ++children;
      EXPECT_EQ(db->entries()[entry.parent].mime, "x/t7");
      EXPECT_EQ(entry.mime, "x/again");
    }
  EXPECT_EQ(children, 1U);
  // A pattern entry each (the second *.e0000007 has none of its own), the
  // conflict's child, the magic rule, the two fallbacks.
  EXPECT_EQ(db->entries().size(), static_cast<std::size_t>(types) + 1 + 1 + 2);
}

// All 5000 types claim the same pattern, and each is a subclass of the one before. One child per
// type is expected; one for each pair of type and ancestor would come to about 12.5 million.
TEST(HostileMimeInfo, ALongChainOfSubclassesConvertsInLinearSpace) {
  // t0 <- t1 <- ... each with the same pattern and a rule of its own: the
  // rule of tJ is tJ's, the first pattern's type that is a tJ.
  constexpr int types = 5000;
  std::string text = header;
  for (int i = 0; i < types; ++i) {
    text += "<mime-type type=\"x/t" + std::to_string(i) + "\">";
    if (i > 0) text += "<sub-class-of type=\"x/t" + std::to_string(i - 1) + "\"/>";
    text += "<glob pattern=\"*.same\"/><magic><match type=\"string\" offset=\"0\" value=\"m" + std::to_string(i) +
            "\"/></magic></mime-type>\n";
  }
  text += footer;
  host::MimeInfo info;
  ASSERT_EQ(error_of(info.add_xml(text, "t.xml")), "");
  const host::MimeConversion conversion = host::convert_mime_info(info);
  std::size_t children = 0;
  // Looks at the converted entries themselves, before any database is made; here the parent is a
  // text, empty for an entry at the top.
  for (const auto &entry : conversion.entries) {
    if (entry.parent.empty()) continue;
    ++children;
    std::string match;
    for (const auto &[key, value] : entry.attributes)
      if (key == "FNS_MAGIC_MATCH") match = value;
    // The match text carries the number of its type, so m12 must stand in an entry for x/t12. A
    // rule filed under another type of the chain would show up here.
    EXPECT_EQ("x/t" + match.substr(1), entry.mime) << entry.name;
  }
  EXPECT_EQ(children, static_cast<std::size_t>(types));
}

// The samples hold bytes that never occur in UTF-8 (ff, fe), an overlong form of the slash (c0 af)
// and an encoded surrogate (ed a0 80), as well as the literal {text} in a comment and in a type
// name. Each must be reported under its type, and the printed TOML must still parse.
TEST(HostileMimeInfo, BytesTomlCannotHoldAreLeftOutSoThatPrintDbReadsBack) {
  const std::string text = header +
                           "<mime-type type=\"x/\xff\xfe\"><glob pattern=\"*.one\"/></mime-type>\n"
                           "<mime-type type=\"x/ok\"><comment>over\xc0\xaflong</comment><alias type=\"x/\xfe\"/>"
                           "<glob pattern=\"*.two\"/></mime-type>\n"
                           "<mime-type type=\"x/curly\"><comment>a {text}</comment><glob pattern=\"*.three\"/>"
                           "</mime-type>\n"
                           "<mime-type type=\"x/surrogate\"><comment>\xed\xa0\x80</comment></mime-type>\n"
                           "<mime-type type=\"x/{text}\"><glob pattern=\"*.four\"/></mime-type>\n" +
                           footer;
  host::MimeInfo info;
  ASSERT_EQ(error_of(info.add_xml(text, "t.xml")), "");
  const host::MimeConversion conversion = host::convert_mime_info(info);
  std::map<std::string, std::string> refused;
  // Keyed by type, so a later refusal of the same type replaces an earlier one. A type without a
  // refusal reads as an empty reason below, which fails the expectation.
  for (const auto &refusal : conversion.refusals) refused[refusal.type] = refusal.reason;
  EXPECT_NE(refused["x/\xff\xfe"].find("name is not UTF-8"), std::string::npos);
  EXPECT_NE(refused["x/ok"].find("comment is not UTF-8"), std::string::npos);
  EXPECT_NE(refused["x/curly"].find("holds {text}"), std::string::npos);
  EXPECT_NE(refused["x/surrogate"].find("comment is not UTF-8"), std::string::npos);
  EXPECT_NE(refused["x/{text}"].find("name holds {text}"), std::string::npos);

  std::string toml;
  auto direct = conversion.database("t.xml (as TOML)", &toml);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(direct));
  // Parses the printed text afresh, so the checks that follow concern what a reader of the output
  // gets, not the database made directly.
  auto reread = host::Database::parse(toml, "printed.toml");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(reread))
      << std::get<host::DatabaseError>(reread).message();
  const auto &db = *std::get<std::unique_ptr<host::Database>>(reread);
  // The entry's name holds the converted pattern, in which each letter of *.two has become a set
  // of both cases. It also shows that a bad comment does not cost the type its pattern.
  const host::DatabaseEntry *ok = db.find("x/ok glob *.[Tt][Ww][Oo]");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->kind, "x/ok");  // the type's name instead of its comment
  // The alias is kept in a TOML comment, with the byte that is not UTF-8 shown as a question mark.
  EXPECT_NE(toml.find("# x/ok: aliases x/?"), std::string::npos);
}

TEST(HostileDatabase, AFileIsReadUpToItsBound) {
  // /dev/zero never ends, so only the bound, here 1 MiB, can stop the read. The failure comes back
  // as an errno value in the int alternative.
  const auto endless = host::read_file_text("/dev/zero", std::size_t{1} << 20);
  ASSERT_TRUE(std::holds_alternative<int>(endless));
  EXPECT_EQ(std::get<int>(endless), EFBIG);
  EXPECT_EQ(host::read_failure(EFBIG), "it holds more than 64 MiB, the most a database may hold");
  // The same endless file through the public entry point: load applies its own bound and puts the
  // path in front of the reason.
  const auto loaded = host::Database::load("/dev/zero");
  ASSERT_TRUE(std::holds_alternative<host::DatabaseError>(loaded));
  EXPECT_EQ(std::get<host::DatabaseError>(loaded).message(),
            "/dev/zero: cannot read the database: it holds more than 64 MiB, the most a database may hold");
  // A file without content is a success with an empty string, distinct from a failed read.
  const auto empty = host::read_file_text("/dev/null", 16);
  ASSERT_TRUE(std::holds_alternative<std::string>(empty));
  EXPECT_EQ(std::get<std::string>(empty), "");
}

}  // namespace
