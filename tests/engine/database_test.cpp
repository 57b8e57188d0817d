/*
 * Checks how a TOML text becomes a database of entries, and what is reported when it is refused.
 * The parser returns either the database or an error with file, line, column and reason; two
 * helpers unwrap the side a test expects and record a failure when the other one comes. Accepted
 * texts are checked for order, attribute ids, default values and what a child takes from its
 * parent. Refused texts sit in one table that a parameterized test runs through. The last test
 * goes through real files, where an error may have no line to name.
 */
#include "engine/database/database.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using host::Database;
using host::DatabaseError;

// For texts that must be accepted. A refusal is recorded with its message and gives null, so the
// caller has to stop with ASSERT_TRUE before using the pointer.
std::unique_ptr<Database> parse_ok(const std::string &text) {
  auto result = Database::parse(text, "t.toml");
  if (auto *error = std::get_if<DatabaseError>(&result)) {
    ADD_FAILURE() << "refused: " << error->message();
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<Database>>(result));
}

// For texts that must be refused. The error is copied out, as the variant holding it ends with
// this function. If the text is accepted, the failure shows it and an empty error is returned.
DatabaseError parse_bad(const std::string &text) {
  auto result = Database::parse(text, "t.toml");
  if (auto *error = std::get_if<DatabaseError>(&result)) return *error;
  ADD_FAILURE() << "accepted:\n" << text;
  return {};
}

// Names out of alphabetical order, so that sorting by key would show. The tests count lines in
// this text: the first is the attributes line and the [[entry]] headers are on 3, 8 and 12, so a
// line added here shifts those numbers.
const char *const good = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_MATCH", "EXTRA"]

[[entry]]
name = "zeta"
mime = "text/zeta"
FNS_FILENAME = '*.z'

[[entry]]
name = "alpha"
FNS_MAGIC_MATCH = '\211PNG\r\n'

[[entry]]
name = "mid"
FNS_MAGIC_MATCH = "it's"
EXTRA = 'x'
)";

TEST(DatabaseReader, KeepsEntriesInFileOrderWithTheirLines) {
  auto db = parse_ok(good);
  ASSERT_TRUE(db);
  const auto &entries = db->entries();
  ASSERT_EQ(entries.size(), 3u);
  // toml++ sorts keys of tables; the array of tables must keep file order.
  EXPECT_EQ(entries[0].name, "zeta");
  EXPECT_EQ(entries[1].name, "alpha");
  EXPECT_EQ(entries[2].name, "mid");
  // An entry's line is that of its [[entry]] header, not of its name one line below.
  EXPECT_EQ(entries[0].line, 3);
  EXPECT_EQ(entries[1].line, 8);
  EXPECT_EQ(entries[2].line, 12);
  EXPECT_EQ(entries[0].mime, "text/zeta");
  EXPECT_EQ(entries[1].mime, "");
  // find gives a pointer into the database's own entries, not a copy, and minds upper and lower
  // case: "Alpha" is not "alpha".
  EXPECT_EQ(db->find("alpha"), &entries[1]);
  EXPECT_EQ(db->find("Alpha"), nullptr);
  EXPECT_EQ(db->source(), "t.toml");
}

// Ids count from 1 in the order of the 'attributes' list, which leaves 0 free to mean "not
// declared here".
TEST(DatabaseReader, DeclaredAttributesGetIdsInOrderAndOthersZero) {
  auto db = parse_ok(good);
  ASSERT_TRUE(db);
  const auto &space = db->space();
  EXPECT_EQ(space.attribute_id("FNS_FILENAME"), 1);
  EXPECT_EQ(space.attribute_id("FNS_MAGIC_MATCH"), 2);
  EXPECT_EQ(space.attribute_id("EXTRA"), 3);
  // Known to the module but not declared by this database.
  EXPECT_EQ(space.attribute_id("FNS_MAGIC_TYPE"), 0);
  // name and mime are keys the engine reads itself, so they have no id although entries use them.
  EXPECT_EQ(space.attribute_id("name"), 0);
  EXPECT_EQ(space.attribute_id("mime"), 0);
  EXPECT_EQ(space.attribute_id(""), 0);
}

TEST(DatabaseReader, LiteralStringsKeepBackslashesAndBasicStringsHoldQuotes) {
  auto db = parse_ok(good);
  ASSERT_TRUE(db);
  const auto &space = db->space();
  const auto &entries = db->entries();
  const char *alpha = space.attribute(*entries[1].entry, space.attribute_id("FNS_MAGIC_MATCH"));
  ASSERT_NE(alpha, nullptr);
  // TOML takes a single-quoted string as it stands, so the value still has its backslashes: the
  // four characters \211 and not one byte. The doubled backslashes here are only C++ spelling.
  EXPECT_STREQ(alpha, "\\211PNG\\r\\n");
  const char *mid = space.attribute(*entries[2].entry, space.attribute_id("FNS_MAGIC_MATCH"));
  ASSERT_NE(mid, nullptr);
  EXPECT_STREQ(mid, "it's");
  // Absent attributes and id 0 give null.
  EXPECT_EQ(space.attribute(*entries[1].entry, space.attribute_id("FNS_FILENAME")), nullptr);
  EXPECT_EQ(space.attribute(*entries[2].entry, 0), nullptr);
  // name and mime are not attributes of the entry.
  EXPECT_EQ(entries[0].entry->values.size(), 1u);
}

// A chain of three, p, g and c, where each names the one before as its parent. It needs c, since a
// gate without children is refused.
TEST(DatabaseReader, TheEngineKeysAreReadAndInherited) {
  auto db = parse_ok(R"(attributes = ['FNS_FILENAME']
[[entry]]
name = 'p'
content = 'text'
kind = 'P, {text}'
mime = 'text/p'
[[entry]]
name = 'g'
parent = 'p'
gate = true
range = 4
[[entry]]
name = 'c'
parent = 'g'
kind = 'C: {text} ({text})'
FNS_FILENAME = '*.c'
)");
  ASSERT_TRUE(db);
  const auto &e = db->entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, "P, {text}");
  EXPECT_TRUE(e[0].kind_has_text);
  EXPECT_EQ(e[0].content, host::Content::text);
  // Without a 'kind' the entry's name takes its place.
  EXPECT_EQ(e[1].kind, "g");
  EXPECT_EQ(e[1].content, host::Content::any);
  // An entry's own content and the one in force are kept apart: g says nothing itself, which reads
  // as any, but gets text from p.
  EXPECT_EQ(e[1].effective_content, host::Content::text);
  EXPECT_EQ(e[1].range, 4);
  EXPECT_TRUE(e[1].gate);
  // A grandchild of a text entry may fill {text}: its content is inherited.
  EXPECT_EQ(e[2].parent, 1u);
  // Depth counts the steps up to a top entry: p is 0, g is 1 and c is 2.
  EXPECT_EQ(e[2].depth, 2);
  EXPECT_TRUE(e[2].kind_has_text);
  EXPECT_EQ(e[2].entry->values.size(), 1u);  // only the pattern is an attribute
}

// Declaring a key in 'attributes' takes it away from the engine. The values are ones the engine
// would refuse as its own: 'nobody' names no entry, and 'x' and 'r' are neither a boolean nor a
// number.
TEST(DatabaseReader, AnEngineKeyDeclaredAsAnAttributeStaysAnAttribute) {
  // Written before the engine had these keys: they reach the module as
  // attributes, as they did.
  auto db = parse_ok("attributes = ['kind', 'parent', 'gate', 'content', 'range']\n[[entry]]\nname = 'a'\n"
                     "kind = 'k'\nparent = 'nobody'\ngate = 'x'\ncontent = 'c'\nrange = 'r'\n");
  ASSERT_TRUE(db);
  const auto &entry = db->entries()[0];
  // The engine's members keep their defaults, so the kind is the entry's name and not the declared
  // 'k'.
  EXPECT_EQ(entry.kind, "a");
  EXPECT_EQ(entry.parent, host::no_parent);
  EXPECT_FALSE(entry.gate);
  EXPECT_EQ(entry.content, host::Content::any);
  EXPECT_EQ(entry.range, 0);
  EXPECT_STREQ(db->space().attribute(*entry.entry, db->space().attribute_id("parent")), "nobody");
  EXPECT_EQ(entry.entry->values.size(), 5u);
}

// The 'attributes' list must be there even when it is empty, but a text without an [[entry]] is
// accepted.
TEST(DatabaseReader, NoEntriesIsAnEmptyDatabase) {
  auto db = parse_ok("attributes = []\n");
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->entries().empty());
}

// One text that must be refused and what the error must say about it. 'what' becomes the test's
// name, so no two cases may turn into the same one.
struct BadCase {
  const char *what;
  const char *text;
  // Both count from 1. A column of 0 means that the exact column is not checked, only that there
  // is one.
  int line, column;
  const char *reason;  // a part of the reason
};

const BadCase bad_cases[] = {
    {"TOML syntax", "attributes = [\"FNS_FILENAME\"]\n[[entry]]\nname = \"x\nmime = 'y'\n", 3, 0, ""},
    {"no attributes list", "[[entry]]\nname = 'x'\n", 1, 1, "missing 'attributes'"},
    {"attributes not an array", "attributes = 'FNS_FILENAME'\n", 1, 14, "must be an array"},
    {"attribute not a string", "attributes = ['A', 3]\n", 1, 20, "only strings"},
    {"attribute empty", "attributes = ['A', '']\n", 1, 20, "cannot be empty"},
    {"attribute twice", "attributes = ['A',\n  'A']\n", 2, 3, "declared twice"},
    {"name as an attribute", "attributes = ['name']\n", 1, 15, "entry key"},
    {"unknown top-level key", "attributes = []\nentries = 1\n", 2, 1, "unknown top-level key 'entries'"},
    {"entry not tables", "attributes = []\nentry = [1, 2]\n", 2, 9, "array of tables"},
    {"missing name", "attributes = ['A']\n[[entry]]\nname = 'a'\n[[entry]]\nA = 'x'\n", 4, 1,
     "entry without a 'name'"},
    {"name not a string", "attributes = []\n[[entry]]\nname = 5\n", 3, 8, "'name' must be a string"},
    {"empty name", "attributes = []\n[[entry]]\nname = ''\n", 3, 8, "cannot be empty"},
    {"duplicate name", "attributes = []\n[[entry]]\nname = 'a'\n[[entry]]\nname = 'a'\n", 5, 8,
     "duplicate entry name 'a'"},
    {"undeclared key", "attributes = ['A']\n[[entry]]\nname = 'a'\nA = 'x'\nFNS_FILENAME = '*.c'\n", 5, 1,
     "'FNS_FILENAME', which 'attributes' does not declare"},
    {"value not a string", "attributes = ['A']\n[[entry]]\nname = 'a'\nA = 0x10\n", 4, 5, "must be a string"},
    {"mime not a string", "attributes = []\n[[entry]]\nname = 'a'\nmime = true\n", 4, 8, "must be a string"},
    // A basic string may spell U+0000; the module would see the text cut short.
    {"zero byte in a value", "attributes = ['A']\n[[entry]]\nname = 'a'\nA = \"x\\u0000y\"\n", 4, 5,
     "'A' of entry 'a' holds a zero byte"},
    {"zero byte in a name", "attributes = []\n[[entry]]\nname = \"a\\u0000\"\n", 3, 8, "'name' holds a zero byte"},
    {"zero byte in a MIME type", "attributes = []\n[[entry]]\nname = 'a'\nmime = \"\\u0000\"\n", 4, 8,
     "'mime' of entry 'a' holds a zero byte"},
    {"zero byte in an attribute name", "attributes = [\"A\\u0000B\"]\n", 1, 15, "holds a zero byte"},
    // The engine's keys.
    {"parent unknown", "attributes = []\n[[entry]]\nname = 'a'\nparent = 'b'\n", 4, 10,
     "'b' is not the name of an earlier entry"},
    {"parent written later", "attributes = []\n[[entry]]\nname = 'a'\nparent = 'b'\n[[entry]]\nname = 'b'\n", 4, 10,
     "not the name of an earlier entry"},
    {"parent itself", "attributes = []\n[[entry]]\nname = 'a'\nparent = 'a'\n", 4, 10, "earlier entry"},
    {"parent not a string", "attributes = []\n[[entry]]\nname = 'a'\nparent = 1\n", 4, 10, "must be a string"},
    {"gate not a boolean", "attributes = []\n[[entry]]\nname = 'a'\ngate = 'yes'\n", 4, 8, "must be true or false"},
    {"gate without children", "attributes = []\n[[entry]]\nname = 'a'\n[[entry]]\nname = 'g'\ngate = true\n", 4, 1,
     "'g' is a gate without children"},
    {"content unknown", "attributes = []\n[[entry]]\nname = 'a'\ncontent = 'words'\n", 4, 11,
     "'text', 'binary' or 'any'"},
    {"content against the parent's",
     "attributes = []\n[[entry]]\nname = 'p'\ncontent = 'text'\n[[entry]]\nname = 'c'\nparent = 'p'\n"
     "content = 'binary'\n",
     5, 1, "wants binary content under 'p', which wants text"},
    {"{text} outside text", "attributes = []\n[[entry]]\nname = 'a'\nkind = 'A, {text}'\n", 4, 8, "holds {text}"},
    {"kind empty", "attributes = []\n[[entry]]\nname = 'a'\nkind = ''\n", 4, 8, "cannot be empty"},
    {"range negative", "attributes = []\n[[entry]]\nname = 'a'\nrange = -1\n", 4, 9, "from 0 to 65536"},
    {"range too large", "attributes = []\n[[entry]]\nname = 'a'\nrange = 65537\n", 4, 9, "from 0 to 65536"},
    {"range a string", "attributes = []\n[[entry]]\nname = 'a'\nrange = '4'\n", 4, 9, "whole number"},
    // Each part of a dotted key is a table within a table: a key of 17 parts
    // is refused at its 16th dot, in a key or a table header; dots in
    // strings, comments and floats are no key's.
    {"dotted key of 17 parts", "attributes = []\nx.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x = 1\n", 2, 32,
     "a dotted key of more than 16 parts"},
    {"table header of 17 parts", "attributes = []\n[x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x]\n", 2, 33,
     "a dotted key of more than 16 parts"},
    {"dotted key of 16 parts", "attributes = []\nx.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x = 1\n", 2, 1,
     "unknown top-level key 'x'"},
    {"dots in strings, comments and floats",
     "attributes = []\n# .................\nf = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, "
     "14.5, 15.5, 16.5, 17.5]\ns = \"................\"\nt = '''.................''''\n"
     "u = 2\n", 3, 1,
     "unknown top-level key 'f'"},
};

// Has no members of its own; it gives the parameterized test a suite name and the type of its
// cases.
class BadDatabase : public testing::TestWithParam<BadCase> {};

TEST_P(BadDatabase, IsRefusedWithWhereAndWhy) {
  const BadCase &c = GetParam();
  const DatabaseError error = parse_bad(c.text);
  EXPECT_EQ(error.file, "t.toml");
  EXPECT_EQ(error.line, c.line);
  // Skipped for a case with column 0, but the check after it still asks for a real column.
  if (c.column != 0) {
    EXPECT_EQ(error.column, c.column);
  }
  EXPECT_GT(error.column, 0);
  EXPECT_FALSE(error.reason.empty());
  EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
  // One line, "file:line:column: reason".
  const std::string message = error.message();
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the place.
  EXPECT_EQ(message.rfind("t.toml:" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": ", 0), 0u)
      << message;
}

// GoogleTest allows only letters, digits and underscores in these names, so other characters
// become underscores: "{text} outside text" gives "_text__outside_text".
INSTANTIATE_TEST_SUITE_P(Cases, BadDatabase, testing::ValuesIn(bad_cases), [](const auto &info) {
  std::string name;
  // The cast is needed because isalnum is undefined for a negative char.
  for (const char *p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(DatabaseFile, LoadsAFileAndNamesItInErrors) {
  // The process id keeps test runs that go on at the same time from sharing the folder.
  const auto dir = std::filesystem::temp_directory_path() / ("fns_db_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string good_path = (dir / "good.toml").string();
  const std::string bad_path = (dir / "bad.toml").string();
  // The unnamed stream closes at the end of the statement, so the text is on disk before load
  // reads it.
  std::ofstream(good_path) << good;
  std::ofstream(bad_path) << "attributes = []\n[[entry]]\nname = 'a'\nmime = 1\n";

  auto loaded = Database::load(good_path);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Database>>(loaded));
  EXPECT_EQ(std::get<std::unique_ptr<Database>>(loaded)->entries().size(), 3u);
  // The source is the path as it was passed in, and errors begin with the same text.
  EXPECT_EQ(std::get<std::unique_ptr<Database>>(loaded)->source(), good_path);

  auto bad = Database::load(bad_path);
  ASSERT_TRUE(std::holds_alternative<DatabaseError>(bad));
  EXPECT_EQ(std::get<DatabaseError>(bad).message().rfind(bad_path + ":4:", 0), 0u);

  // An unreadable file has no line to point at: "file: reason".
  const std::string none_path = (dir / "none.toml").string();
  auto missing = Database::load(none_path);
  ASSERT_TRUE(std::holds_alternative<DatabaseError>(missing));
  // The whole message is compared: the path, no line or column, and the system's own text for the
  // error.
  EXPECT_EQ(std::get<DatabaseError>(missing).message(),
            none_path + ": cannot read the database: No such file or directory");

  // A directory opens but cannot be read as a file; the reason says so,
  // rather than complaining about what an empty file lacks.
  auto directory = Database::load(dir.string());
  ASSERT_TRUE(std::holds_alternative<DatabaseError>(directory));
  EXPECT_EQ(std::get<DatabaseError>(directory).message(), dir.string() + ": cannot read the database: Is a directory");
  // Reached only if no ASSERT above has failed; otherwise the folder is left behind.
  std::filesystem::remove_all(dir);
}

}  // namespace
