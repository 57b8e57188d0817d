// A shared-mime-info database read from the project's fixtures (the files
// under tests/engine/data/xdg, in the system's and the user's directories),
// converted into entries, and classifying files through the module as the
// document's checking order says; and what the conversion leaves out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/entry_tests.h"
#include "engine/lint/shadowed_entries.h"
#include "engine/mimeinfo/mime_convert.h"
#include "engine/mimeinfo/mime_info.h"

namespace {

// Kept as a std::string so that paths are made with a plain '+'. It is read only inside test
// bodies and the helpers they call, which run after it has been constructed.
const std::string data = FNS_TEST_DATA;

// The module is loaded on the first call and shared by the tests of this program that need it. A
// failed load does not stop anything here: the caller has to ask loaded(), as Converted::SetUp
// does.
host::Module &module() {
  static host::Module loaded{FNS_MODULE_PATH};
  return loaded;
}

// Files are added in the order mime_package_files gives, lowest precedence first, because a later
// file overrides what an earlier one said; adding them the other way round would let the system's
// directory win over the user's. The /nonexistent entries check that a missing directory yields no
// files, since a file that could not be read would fail the expectation below.
host::MimeInfo read_fixture() {
  host::MimeInfo info;
  const auto dirs = host::mime_data_directories((data + "/xdg/user").c_str(), "/nonexistent",
                                                (data + "/xdg/system:/nonexistent/share").c_str());
  for (const auto &file : host::mime_package_files(dirs)) {
    auto added = info.add_file(file);
    // The std::get is evaluated only when the expectation fails, so it does not throw on a file
    // that was added without error.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(added)) << std::get<host::MimeInfoError>(added).message;
  }
  return info;
}

TEST(MimeInfo, DirectoriesInTheOrderOfPrecedence) {
  using V = std::vector<std::string>;
  // Unset and empty variables must give the same defaults: the user's directory is made from the
  // home directory, and the system's are the two standard ones.
  EXPECT_EQ(host::mime_data_directories(nullptr, "/home/u", nullptr),
            (V{"/home/u/.local/share", "/usr/local/share", "/usr/share"}));
  EXPECT_EQ(host::mime_data_directories("", "/home/u", ""),
            (V{"/home/u/.local/share", "/usr/local/share", "/usr/share"}));
  // The trailing slash of "/d/" goes, the empty part between the two colons is skipped, and a
  // directory already listed is not listed again: "/a::/b:/d:/a" adds only /a and /b after /d.
  EXPECT_EQ(host::mime_data_directories("/d/", "/home/u", "/a::/b:/d:/a"), (V{"/d", "/a", "/b"}));
}

TEST(MimeInfo, PackageFilesLowestPrecedenceFirstOverrideLast) {
  // The directories go in highest precedence first and their files come out lowest first, so the
  // system's precede the user's. Override.xml closes its own directory's files only, though a
  // plain byte order would put its capital 'O' before "a-first.xml"; the user's file still follows
  // it.
  const auto files =
      host::mime_package_files(host::mime_data_directories((data + "/xdg/user").c_str(), nullptr,
                                                           (data + "/xdg/system").c_str()));
  const std::vector<std::string> expected = {
      data + "/xdg/system/mime/packages/a-first.xml",
      data + "/xdg/system/mime/packages/fns-test.xml",
      data + "/xdg/system/mime/packages/Override.xml",
      data + "/xdg/user/mime/packages/user.xml",
  };
  EXPECT_EQ(files, expected);
}

TEST(MimeInfo, LaterFilesAddToTypesOrReplaceWhatTheyDelete) {
  const host::MimeInfo info = read_fixture();
  // The sizes are asserted, not just expected, because the lines after them index the lists. That
  // LEG2 is the only magic left is what makes the "LEG1" case of the classification table below
  // fall through to text/plain.
  const host::MimeType *legacy = info.find("application/x-fns-legacy");
  ASSERT_NE(legacy, nullptr);
  ASSERT_EQ(legacy->globs.size(), 1U);  // *.oldest and *.leg deleted by Override.xml
  EXPECT_EQ(legacy->globs[0].pattern, "*.legacy");
  ASSERT_EQ(legacy->magic.size(), 1U);
  EXPECT_EQ(legacy->magic[0].matches.at(0).value, "LEG2");

  // Asking for the alias must return the type under its main name. The user's file replaces the
  // comment but adds its pattern after those already there, hence "*.fnarc" at index 1.
  const host::MimeType *archive = info.find("application/x-fns-old-archive");  // by its alias
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->name, "application/x-fns-archive");
  EXPECT_EQ(archive->comment, "FNS archive (the user's name)");
  ASSERT_EQ(archive->globs.size(), 2U);
  EXPECT_EQ(archive->globs[1].pattern, "*.fnarc");
  // This pins a line of a fixture file: lines added above that pattern there change the number
  // here.
  EXPECT_EQ(archive->globs[0].where.line, 15);

  // An alias must work as the parent too, and the relation runs one way only: a record is an
  // archive, an archive is not a record. A directory is not a stream of bytes, so it does not come
  // under application/octet-stream as other types do.
  EXPECT_TRUE(info.is_a("application/x-fns-record", "application/x-fns-archive"));
  EXPECT_TRUE(info.is_a("application/x-fns-record", "application/x-fns-old-archive"));
  EXPECT_TRUE(info.is_a("text/x-fns-notes", "text/plain"));
  EXPECT_TRUE(info.is_a("application/x-fns-data", "application/octet-stream"));
  EXPECT_FALSE(info.is_a("inode/directory", "application/octet-stream"));
  EXPECT_FALSE(info.is_a("application/x-fns-archive", "application/x-fns-record"));
}

TEST(MimeInfo, NotAMimeInfoFile) {
  // The root element's name decides; an XML declaration and comments before it are passed over,
  // and being XML is not enough.
  EXPECT_TRUE(host::looks_like_mime_info("<?xml version='1.0'?>\n<!-- x -->\n<mime-info/>"));
  EXPECT_FALSE(host::looks_like_mime_info("attributes = []\n"));
  EXPECT_FALSE(host::looks_like_mime_info("<?xml version='1.0'?><other/>"));
  host::MimeInfo info;
  const auto other = info.add_xml("<?xml version='1.0'?>\n<other/>", "o.xml");
  ASSERT_TRUE(std::holds_alternative<host::MimeInfoError>(other));
  EXPECT_EQ(std::get<host::MimeInfoError>(other).message,
            "o.xml:2:1: not a shared-mime-info file (its root element is 'other', not 'mime-info')");
  const auto broken = info.add_xml("<mime-info>\n<mime-type type='a/b'>\n</mime-info>", "b.xml");
  ASSERT_TRUE(std::holds_alternative<host::MimeInfoError>(broken));
  EXPECT_EQ(std::get<host::MimeInfoError>(broken).message.rfind("b.xml:3:3: ", 0), 0U)
      << std::get<host::MimeInfoError>(broken).message;
}

// Each test gets its own conversion, database and engine, built in that order by SetUp, while the
// loaded module is shared. The engine is made over *db and answers with indexes into that
// database's entries, so the two belong together: replacing db without rebuilding the engine would
// make mime() look up the wrong entries. Being declared last, the engine is also destroyed first.
class Converted : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test's body from running, so the tests can use db and
    // engine without checking them.
    ASSERT_TRUE(module().loaded()) << module().error();
    const host::MimeInfo info = read_fixture();
    conversion = host::convert_mime_info(info);
    auto made = conversion.database("fixture");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(made))
        << std::get<host::DatabaseError>(made).message();
    db = std::move(std::get<std::unique_ptr<host::Database>>(made));
    engine = std::make_unique<host::Engine>(module(), *db);
    // An entry refused by the engine would otherwise show up only as a puzzling wrong type in some
    // later case.
    ASSERT_TRUE(engine->refused().empty());
  }
  // Returns an empty string when no entry takes the file, which the table uses to expect "no
  // type". The length is passed explicitly because samples hold zero bytes.
  std::string mime(const char *name, const std::string &sample) const {
    const int found = engine->classify(name, reinterpret_cast<const unsigned char *>(sample.data()),
                                       static_cast<int32_t>(sample.size()));
    return found < 0 ? "" : db->entries()[static_cast<std::size_t>(found)].mime;
  }
  // Kept after SetUp because tests read its counts and refusals, and build a second database from
  // it.
  host::MimeConversion conversion;
  std::unique_ptr<host::Database> db;
  std::unique_ptr<host::Engine> engine;
};

TEST_F(Converted, FilesAreNamedAsTheCheckingOrderSays) {
  // The length is given because the literal ends in a zero byte, which a string made from the
  // literal alone would lose.
  const std::string binary("\x01\x02\x03\x00", 4);
  // Samples are std::string so that embedded zeros count: "12345678Z\0Z" and "12345678Z\0Y" differ
  // only after the zero, which shows that matching goes on past it. The bytes 0x02 and 0xf2 share
  // the low nibble 2, so the masked test passes both. A sample starting "FNSA\x01" is an archive
  // when the name says nothing, but a record under x.dat, where the patterns offer that subclass
  // of archive.
  const struct {
    const char *name;
    std::string sample;
    const char *mime;
  } cases[] = {
      // One pattern's type: the name decides, whatever the content.
      {"notes.txt", binary, "text/plain"},
      {"NOTES.TXT", "x", "text/plain"},  // without regard to case
      {"Fnsfile", "x", "text/x-fns-script"},
      {"fnsfile", "x", "text/plain"},  // case-sensitive: text, by the fallback
      {"x.fna", "", "application/x-fns-archive"},
      {"x.fnarc", binary, "application/x-fns-archive"},  // the user's directory adds it
      // Weight first, then the longest pattern.
      {"report.fnw", "x", "application/x-fns-weighty"},
      {"x.tar.fnz", "x", "application/x-fns-packed-archive"},
      {"x.fnz", "x", "application/x-fns-packed"},
      {"report.fnz", "x", "application/x-fns-report"},  // 'report.*' is longer than '*.fnz'
      // Patterns of three types for one name: the magic result, or a type it
      // is a subclass of; text when no magic applies; else the first.
      {"x.dat", std::string("\xfa\xde\x00\x00", 4), "application/x-fns-data"},
      {"x.dat", "FNSA\x01 archive", "application/x-fns-record"},
      {"x.dat", "plain words\n", "text/x-fns-notes"},
      {"x.dat", binary, "application/x-fns-data"},
      {"x.dat", "", "application/x-fns-data"},
      // No pattern: the magic by priority, nested matches, ranges, swaps.
      {"a", "PRIO", "application/x-fns-high"},
      {"a", "FNSA\x01", "application/x-fns-archive"},
      {"a", "FNSA\x02", "application/octet-stream"},
      {"a", std::string("ISNF\x02\x01", 6), "application/x-fns-image"},
      {"a", std::string("ISNF\xf2\x01", 6), "application/x-fns-image"},  // the mask ignores the high nibble
      {"a", std::string("ISNF\x00\x00\x07", 7), "application/x-fns-image"},
      {"a", std::string("ISNF\x00\x00\x08", 7), "application/octet-stream"},  // no child applies
      {"a", "#!/usr/bin/fns\n", "text/x-fns-script"},
      {"a", "a line, then fns-script\n", "text/x-fns-script"},
      {"a", std::string(40, ' ') + "fns-script\n", "text/plain"},  // past the range
      {"a", std::string("12345678Z\0Z", 11), "application/x-fns-zero"},
      {"a", std::string("12345678Z\0Y", 11), "application/octet-stream"},
      {"a", "MaSk", "application/x-fns-masked"},
      {"a", "LEG2", "application/x-fns-legacy"},
      {"a", "LEG1", "text/plain"},  // deleted
      {"x.leg", binary, "application/octet-stream"},
      {"x.legacy", binary, "application/x-fns-legacy"},
      // Fallbacks from the content.
      {"a", "words\n", "text/plain"},
      {"a", binary, "application/octet-stream"},
      {"a", "", ""},  // empty: neither
  };
  for (const auto &c : cases) EXPECT_EQ(mime(c.name, c.sample), c.mime) << c.name << " " << c.sample;
  // This magic is in the host's byte order, so the bytes that match depend on the machine: 'T' is
  // 0x54 and 'H' is 0x48, and "TH" read as little-endian and "HT" read as big-endian both give
  // 0x4854.
  const bool little = std::endian::native == std::endian::little;
  EXPECT_EQ(mime("a", little ? "TH" : "HT"), "application/x-fns-host");
}

TEST_F(Converted, KindsAreTheUntranslatedComments) {
  // No content at all, a null pointer with length 0, must still be classified by its name.
  const int found = engine->classify("x.fni", nullptr, 0);
  ASSERT_GE(found, 0);
  EXPECT_EQ(db->entries()[static_cast<std::size_t>(found)].kind, "FNS image");
  // Equal counts mean that no type lost a pattern or a rule in the conversion. Both numbers follow
  // the fixture and change when a type is added to it.
  EXPECT_EQ(conversion.types, 17U);
  EXPECT_EQ(conversion.complete, 17U);
  EXPECT_TRUE(conversion.refusals.empty());
}

TEST_F(Converted, TheTomlTextReadsBackIntoTheSameEntries) {
  std::string text;
  // The conversion is used a second time, now also asking for the text; the database from SetUp,
  // made without it, is what the parsed text is compared with.
  auto again = conversion.database("fixture", &text);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(again));
  auto parsed = host::Database::parse(text, "fixture.toml");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(parsed))
      << std::get<host::DatabaseError>(parsed).message();
  // A reference into the database that parsed owns, so parsed has to outlive the loop.
  const auto &read = std::get<std::unique_ptr<host::Database>>(parsed)->entries();
  const auto &made = db->entries();
  ASSERT_EQ(read.size(), made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(read[i].name, made[i].name);
    EXPECT_EQ(read[i].kind, made[i].kind);
    EXPECT_EQ(read[i].mime, made[i].mime);
    EXPECT_EQ(read[i].parent, made[i].parent);
    EXPECT_EQ(read[i].gate, made[i].gate);
    EXPECT_EQ(read[i].content, made[i].content);
    EXPECT_EQ(read[i].range, made[i].range);
    EXPECT_EQ(read[i].line, made[i].line) << made[i].name;  // the lines assembled are the text's
    // The values are keyed by attribute id, so this also needs both databases to have numbered
    // their attributes alike.
    EXPECT_EQ(read[i].entry->values, made[i].entry->values) << made[i].name;
  }
}

// Entries that one written before would take every file of are not written:
// the lint's shadow finder then finds only what the database itself holds
// twice (two types' top-level rules of one magic).
TEST(MimeConversion, WritesNoEntryThatAnEarlierOneShadows) {
  // Two cases in one input: one and two share a pattern with different weights, 80 and 50, so only
  // the heavier can decide; three and four share both the pattern and the magic, so neither can be
  // told from the other.
  host::MimeInfo info;
  const auto added = info.add_xml(R"(<?xml version="1.0"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-one"><glob pattern="*.dup" weight="80"/></mime-type>
  <mime-type type="application/x-two"><glob pattern="*.dup" weight="50"/></mime-type>
  <mime-type type="application/x-three">
    <glob pattern="*.cf"/><magic><match type="string" value="SAME" offset="0"/></magic>
  </mime-type>
  <mime-type type="application/x-four">
    <glob pattern="*.cf"/><magic><match type="string" value="SAME" offset="0"/></magic>
  </mime-type>
</mime-info>)",
                                  "shadows.xml");
  ASSERT_TRUE(std::holds_alternative<std::monostate>(added));
  const host::MimeConversion conversion = host::convert_mime_info(info);
  std::size_t dup = 0, same_under_cf = 0;
  for (const auto &e : conversion.entries)
    for (const auto &[key, value] : e.attributes) {
      // The pattern is looked for in its converted spelling: globs ignore case unless told
      // otherwise, so each letter becomes a set of its two cases.
      dup += key == "FNS_FILENAME" && value == "*.[Dd][Uu][Pp]" ? 1 : 0;
      // Only entries with a parent are counted, because both types also keep a top-level rule with
      // the same magic, for files whose name matches nothing. Those two rules are the one shadowed
      // pair expected at the end.
      same_under_cf += key == "FNS_MAGIC_MATCH" && value == "SAME" && !e.parent.empty() ? 1 : 0;
    }
  EXPECT_EQ(dup, 1U);            // x-two's lower weight never decides
  EXPECT_EQ(same_under_cf, 1U);  // the two types' rules are one match: written once
  auto made = conversion.database("shadows");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(made));
  const host::Database &db = *std::get<std::unique_ptr<host::Database>>(made);
  std::vector<host::EntryTests> tests;
  // One element per entry, in the database's order, so that the indexes in the finder's results
  // fit db.entries().
  for (const auto &e : db.entries()) tests.push_back(host::read_entry_tests(db.space(), *e.entry));
  const auto shadowed = host::find_shadowed(db, tests, std::vector<bool>(db.entries().size(), false));
  ASSERT_EQ(shadowed.size(), 1U);
  // Entries of equal standing are written by type name, not in the order of the XML: "four" sorts
  // before "three", so its rule comes first and takes the files, though three is declared first.
  EXPECT_EQ(db.entries()[shadowed[0].entry].name, "application/x-three magic 1");  // by type name
  EXPECT_EQ(db.entries()[shadowed[0].by].name, "application/x-four magic 1");
}

TEST(MimeRefusals, EachIsReportedByTypeWithItsReason) {
  host::MimeInfo info;
  ASSERT_TRUE(std::holds_alternative<std::monostate>(info.add_file(data + "/refusals.xml")));
  const host::MimeConversion conversion = host::convert_mime_info(info);
  // Rows are compared by position, so they must stay in the order the conversion reports them. A
  // type has one row for each thing refused, which is why 12 rows cover 8 types. For instance,
  // 0x100 is 256, one more than a byte can hold.
  const struct {
    const char *type;
    const char *reason;
  } expected[] = {
      {"application/x-fns-negated", "pattern '*.[!a]x': a negated bracket set"},
      {"application/x-fns-bracket", "pattern '*.[]x]': a bracket set holding ']'"},
      {"application/x-fns-bracket", "pattern '*.[[=a=]]x': an equivalence class"},
      {"inode/x-fns-tree", "treemagic"},
      {"application/x-fns-xml", "root-XML"},
      {"application/x-fns-wide", "magic: an offset range of 70000 bytes"},
      {"application/x-fns-zero-range", "magic: a string of 8 bytes holding a zero byte or a mask over an offset range"},
      {"application/x-fns-no-mask", "magic: a mask of 0"},
      {"application/x-fns-bad", "magic: magic type 'big64'"},
      {"application/x-fns-bad", "magic: offset 'x'"},
      {"application/x-fns-bad", "magic: value '0x100' is wider than a byte"},
      {"application/x-fns-bad", "magic: value 'zz'"},
  };
  ASSERT_EQ(conversion.refusals.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(conversion.refusals[i].type, expected[i].type);
    // Matches the start of the reason only, so a reason may go on with further detail.
    EXPECT_EQ(conversion.refusals[i].reason.rfind(expected[i].reason, 0), 0U) << conversion.refusals[i].reason;
    EXPECT_GT(conversion.refusals[i].where.line, 0);
  }
  EXPECT_EQ(conversion.types, 8U);
  // None is complete, since each of the 8 types has at least one refusal.
  EXPECT_EQ(conversion.complete, 0U);
  // What could be expressed is kept: the other pattern, the last magic.
  bool neg = false, kept = false, digit = false;
  // A refusal drops only the pattern or rule it names, not the whole type. The values are searched
  // under any attribute and any entry, so this shows that they were written, not where.
  for (const auto &e : conversion.entries) {
    for (const auto &[key, value] : e.attributes) {
      neg = neg || value == "*.[Nn][Ee][Gg]";
      digit = digit || value == "*.[0-9][Xx]";  // a class, spelt as its set
      kept = kept || value == "KEPT";
    }
  }
  EXPECT_TRUE(neg);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(digit);
}

}  // namespace
