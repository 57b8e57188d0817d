// The tools for database authors: --explain, --lint, --cookie and
// --check-cookie, on small databases written by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

// Line numbers matter: --explain and --lint report them.
const char *const authoring_attributes =
    R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"])";

const char *const authoring_toml =
    R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[[entry]]
name = "gzip by name"
FNS_FILENAME = '*.gz'
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\037\213'

[[entry]]
name = "refused"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'bogus'
FNS_MAGIC_MATCH = 'x'

[[entry]]
name = "gif"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'GIF8'

[[entry]]
name = "png"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\211PNG'

[[entry]]
name = "long type"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'abcdefghijklmnopqrstuvwxyz123&0xff'
FNS_MAGIC_MATCH = '1'

[[entry]]
name = "anything"
)";

// Writes the file anew for each test under the same name and returns its path, with which the lint
// and error messages begin.
std::string authoring_db() { return write_file("authoring.toml", authoring_toml); }

TEST(Explain, TellsForEachEntryTriedWhichTestFailed) {
  const std::string db = authoring_db();
  const std::string png = tree().path("image.png");
  // A PNG under a gzip name: the first entry's name test passes, its magic fails.
  const std::string fake_gz = write_file("fake.gz", std::string("\x89PNG\r\n\x1a\n", 8));
  // Three files in one run: each starts again at the first entry, and its block ends with the line
  // that a plain run would print for it.
  const Outcome got = classify({"--db", db, "--explain", png, fake_gz, tree().path("notes.gz")});
  EXPECT_EQ(got.status, 0);
  // The reason reaches the explanation, and nothing reaches the error stream.
  EXPECT_EQ(got.err, "");
  const std::string skipped = "skipped: the module refused to build it (magic type 'bogus' refused: not one of string, byte, short or long)";
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                png + ": sample of 29 bytes",
                                "  line 3: gzip by name: name test failed",
                                "  line 10: refused: " + skipped,
                                "  line 16: gif: magic test failed",
                                "  line 22: png: applies",
                                png + ": png",
                                fake_gz + ": sample of 8 bytes",
                                "  line 3: gzip by name: magic test failed",
                                "  line 10: refused: " + skipped,
                                "  line 16: gif: magic test failed",
                                "  line 22: png: applies",
                                fake_gz + ": png",
                                tree().path("notes.gz") + ": sample of 23 bytes",
                                "  line 3: gzip by name: applies",
                                tree().path("notes.gz") + ": gzip by name",
                            }));
}

// A directory and a path that cannot be opened give two lines each, and neither changes the status
// from 0.
TEST(Explain, FilesThatAreNotReadAreNotTested) {
  const std::string db = authoring_db();
  const std::string missing = tree().path("no-such-file");
  const Outcome got = classify({"--db", db, "--explain", tree().path("dir"), missing, tree().path("empty")});
  EXPECT_EQ(got.status, 0);
  const auto out = lines(got.out);
  // Two lines for the directory, two for the missing file, then a heading, six entries and a
  // verdict for the empty one: 2 + 2 + 1 + 6 + 1 = 12. It is an ASSERT because the fixed indexes
  // below would read past the end of a shorter list.
  ASSERT_EQ(out.size(), 12u) << got.out;
  EXPECT_EQ(out[0], tree().path("dir") + ": directory");
  EXPECT_EQ(out[1], "  (not tested against the entries)");
  EXPECT_EQ(out[2], missing + ": cannot open (No such file or directory)");
  EXPECT_EQ(out[3], "  (not tested against the entries)");
  // An empty file goes through every entry down to the catch-all, and is
  // then reported as empty.
  EXPECT_EQ(out[4], tree().path("empty") + ": sample of 0 bytes");
  EXPECT_EQ(out[5], "  line 3: gzip by name: name test failed");
  EXPECT_EQ(out[10], "  line 34: anything: applies");
  EXPECT_EQ(out[11], tree().path("empty") + ": empty");
}

// Findings make the status 1 and go to standard output, so the error stream stays empty. Each
// position is the line and column of the value: in FNS_MAGIC_TYPE = 'bogus' the key takes 14
// columns and the equals sign with its spaces 3, so the opening quote stands at column 18.
TEST(Lint, ReportsEachRefusedEntryAtItsValueWithItsReason) {
  const std::string db = authoring_db();
  const Outcome got = classify({"--db", db, "--lint"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "");
  // The whole output is compared, so an unexpected warning fails the test as well. The catch-all
  // 'anything' draws none because no entry comes after it that it could shadow.
  EXPECT_EQ(lines(got.out),
            (std::vector<std::string>{
                db + ":13:18: entry 'refused': magic type 'bogus' refused: not one of string, byte, short or long",
                db + ":31:18: entry 'long type': "
                     "magic type 'abcdefghijklmnopqrstuvwxyz123&0xff' refused: its name before '&' is longer than 28 characters",
                db + ": 6 entries, 2 refused",
            }));
}

// Two entries, 'earlier' and 'later' (and what follows them): whether --lint
// warns about 'later', and what it says.
TEST(Lint, WarnsAboutShadowedEntriesAndPatternsNeverWellFormed) {
  // The strings earlier and later hold TOML lines that go below the name of their entry, so one
  // without text makes an entry with no tests. The tail follows as whole entries of its own, and
  // can hang a child below either of them.
  struct Case {
    const char *what;
    const char *earlier, *later, *tail;
    const char *warning;  // a part of the one warning, about 'later'; null: none
  };
  // Several pairs mean the same but are spelt differently, so comparing their text would not find
  // them. '\102' is octal for B, so 'A\102CD' is ABCD, which AB at the same offset (4 and 0x4)
  // begins. The byte 0x7f is \177, the first of '\177ELF'. The mask 65535 is 0xffff, and '=4660'
  // is 0x1234 with its operator written out. Byte positions in the pattern warnings count from 1:
  // in '*.[ch' the '[' is byte 3.
  const Case cases[] = {
      // Shadowed: the earlier entry takes every file the later one would.
      {"the same pattern", "FNS_FILENAME = '*.x'", "FNS_FILENAME = '*.x'", "",
       "never tried: entry 'earlier' (line 6), before it at the same level, takes every file it would, with the "
       "same pattern '*.x' and no magic test"},
      {"'*' before '*.x'", "FNS_FILENAME = '*'", "FNS_FILENAME = '*.x'", "", "the pattern '*', which every name matches"},
      {"no tests at all before", "", "FNS_FILENAME = '*.x'\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '1'",
       "", "no name test and no magic test"},
      {"the same magic, the name aside", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'",
       "FNS_FILENAME = '*.x'\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'", "",
       "no name test and the same magic bytes at offset 0"},
      {"a magic string that begins the later one",
       "FNS_MAGIC_OFFSET = '4'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'",
       "FNS_MAGIC_OFFSET = '0x4'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'A\\102CD'", "",
       "magic bytes at offset 4 that begin its own"},
      {"a byte that begins a string", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '0x7f'",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = '\\177ELF'", "",
       "magic bytes at offset 0 that begin its own"},
      {"one masked number, spelt two ways",
       "FNS_MAGIC_OFFSET = '8'\nFNS_MAGIC_TYPE = 'long&0xffff'\nFNS_MAGIC_MATCH = '0x1234'",
       "FNS_MAGIC_OFFSET = '8'\nFNS_MAGIC_TYPE = 'long'\nFNS_MAGIC_MASK = '65535'\nFNS_MAGIC_MATCH = '=4660'", "",
       "no name test and the same magic test"},
      {"a wider range before", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'\nrange = 4",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'\nrange = 2", "", "the same magic bytes"},
      {"the same pattern, with what hangs below", "FNS_FILENAME = '*.x'", "FNS_FILENAME = '*.x'",
       "[[entry]]\nname = 'child'\nparent = 'later'\nFNS_FILENAME = '*.x'\n", "the same pattern '*.x'"},
      {"both for text", "FNS_FILENAME = '*.x'\ncontent = 'text'", "FNS_FILENAME = '*.x'\ncontent = 'text'", "",
       "the same pattern '*.x'"},
      // Near misses: the earlier entry leaves some of the later one's files.
      {"'*.x' before '*'", "FNS_FILENAME = '*.x'", "FNS_FILENAME = '*'", "", nullptr},
      {"patterns alike but not the same", "FNS_FILENAME = '*.x'", "FNS_FILENAME = '*.[x]'", "", nullptr},
      {"another offset", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'",
       "FNS_MAGIC_OFFSET = '1'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'", "", nullptr},
      {"another mask", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'long&0xff'\nFNS_MAGIC_MATCH = '1'",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'long&0xf0f'\nFNS_MAGIC_MATCH = '1'", "", nullptr},
      {"another operator", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '>1'",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '1'", "", nullptr},
      {"a masked byte before a string", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte&0xf0'\nFNS_MAGIC_MATCH = '0x70'",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = '\\177ELF'", "", nullptr},
      {"the longer string first", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'ABCD'",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'", "", nullptr},
      {"a test before the sample, which never applies",
       "FNS_MAGIC_OFFSET = '-1'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'",
       "FNS_MAGIC_OFFSET = '-1'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'", "", nullptr},
      {"a narrower range before", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'",
       "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'AB'\nrange = 2", "", nullptr},
      {"a magic test before none", "FNS_FILENAME = '*.x'\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '1'",
       "FNS_FILENAME = '*.x'", "", nullptr},
      {"text only before anything", "FNS_FILENAME = '*.x'\ncontent = 'text'", "FNS_FILENAME = '*.x'", "", nullptr},
      // A gate whose children all fail lets the search go on.
      {"a gate before", "FNS_FILENAME = '*.x'\ngate = true", "FNS_FILENAME = '*.x'",
       "[[entry]]\nname = 'child'\nparent = 'earlier'\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '1'\n",
       nullptr},
      // Not siblings: the earlier entry is tried only below its parent.
      {"a child of another", "FNS_FILENAME = '*.x'\nparent = 'first'", "FNS_FILENAME = '*.x'", "", nullptr},
      // Patterns that can never be well-formed.
      {"an unclosed set", "FNS_FILENAME = 'other'", "FNS_FILENAME = '*.[ch'", "",
       "pattern '*.[ch' can never be well-formed: the '[' at byte 3 opens a bracket set that no ']' closes; the "
       "module takes a malformed pattern for a match, so the name test passes for every name that gets that far"},
      {"a '[' after the last ']'", "FNS_FILENAME = 'other'", "FNS_FILENAME = '[a]b[c'", "", "the '[' at byte 5"},
      {"an unclosed group", "FNS_FILENAME = 'other'", "FNS_FILENAME = '*.{c,h'", "",
       "the '{' at byte 3 opens a brace group that no '}' closes"},
      {"a '}' inside a set closes no group", "FNS_FILENAME = 'other'", "FNS_FILENAME = 'x{a,[}]'", "",
       "the '{' at byte 2 opens a brace group"},
      {"well-formed", "FNS_FILENAME = 'other'", "FNS_FILENAME = '*.{[ch],cc}'", "", nullptr},
      // Unclosed only for some bytes: a range takes the ']' from 'a' on.
      {"a set whose ']' a range may take", "FNS_FILENAME = 'other'", "FNS_FILENAME = '*.[a-]'", "", nullptr},
      {"a group behind such a set", "FNS_FILENAME = 'other'", "FNS_FILENAME = '[a-]{]'", "", nullptr},
  };
  // A failed EXPECT lets the remaining cases run, a failed ASSERT ends the whole test. The text in
  // c.what tells which row a failure belongs to.
  for (const Case &c : cases) {
    const std::string text = std::string(authoring_attributes) + "\n[[entry]]\nname = 'first'\nFNS_FILENAME = 'first'\n\n[[entry]]\nname = 'earlier'\n" +
                             c.earlier + "\n\n[[entry]]\nname = 'later'\n" + c.later + "\n\n" + c.tail;
    const std::string db = write_file("lint-case.toml", text);
    const Outcome got = classify({"--db", db, "--lint"});
    const auto out = lines(got.out);
    // The indexing below needs at least one line. If there is none, the message shows the error
    // stream instead.
    ASSERT_FALSE(out.empty()) << c.what << ": " << got.err;
    // No warning expected: the count must be the one line of output. Checking the number of lines
    // also catches a warning about an entry other than 'later'.
    if (c.warning == nullptr) {
      EXPECT_EQ(got.status, 0) << c.what << ": " << got.out;
      EXPECT_EQ(out.size(), 1U) << c.what << ": " << got.out;
      continue;
    }
    // A warning alone is enough for status 1, though the count at the end says that no entry was
    // refused.
    EXPECT_EQ(got.status, 1) << c.what << ": " << got.out;
    // The warning, the entries below (never tried either), the count.
    const bool below = std::string(c.tail).find("parent = 'later'") != std::string::npos;
    // With a child below 'later' the report has the warning, the child's line and the count, so 3
    // lines, and otherwise 2. A child of 'earlier' needs no place here, since the one case that
    // has it expects no warning and has left the loop body by now.
    ASSERT_EQ(out.size(), below ? 3U : 2U) << c.what << ": " << got.out;
    if (below) {
      // The search text starts at the colon, so the three spaces that set this line below its
      // warning are checked too.
      EXPECT_NE(out[1].find(":   so entry 'child', below it, is never tried"), std::string::npos) << out[1];
    }
    // A search backwards from position 0 can match at the very start or not at all, so this tests
    // for a prefix. The line and column that follow differ from case to case and are not compared.
    EXPECT_EQ(out[0].rfind(db + ":", 0), 0U) << c.what << ": " << out[0];
    EXPECT_NE(out[0].find(": entry 'later': warning: "), std::string::npos) << c.what << ": " << out[0];
    EXPECT_NE(out[0].find(c.warning), std::string::npos) << c.what << ": " << out[0];
    // The space before the 0 keeps a count such as 10 from matching. The number of entries is left
    // out, because a tail with a child makes it 4 instead of 3.
    EXPECT_NE(out.back().find(" 0 refused, 1 warning"), std::string::npos) << c.what << ": " << out.back();
  }
}

// Neither run names a database, so both use the one built into the program.
TEST(Lint, TheBuiltInDatabaseIsClean) {
  const Outcome listed = classify({"--list"});
  ASSERT_EQ(listed.status, 0);
  const Outcome got = classify({"--lint"});
  EXPECT_EQ(got.status, 0) << got.out;
  // The listing has one line for each entry, so its length gives the count expected here, and the
  // test keeps up when entries are added. The text is compared to the end of the line: a warning,
  // or a count of warnings, would fail it.
  EXPECT_EQ(got.out, "<built-in>: " + std::to_string(lines(listed.out).size()) + " entries, 0 refused\n");
}

TEST(Lint, ListingNeedsNoModule) {
  // --list reads the database alone: a module that cannot be loaded is no trouble.
  const Outcome with = classify({"--list"});
  const Outcome without = classify({"--module", tree().path("no-such.so"), "--list"});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, with.out);
  // Two listings with nothing in them would be equal as well, so the comparison above proves
  // something only together with this check.
  EXPECT_FALSE(without.out.empty());
}

TEST(Lint, AClassifyingRunStopsOnARefusedEntry) {
  // Files a refused entry should have named would silently get a later
  // entry's name: the run refuses to start.
  const std::string db = authoring_db();
  const Outcome got = classify({"--db", db, tree().path("image.png")});
  // The same database gives status 0 with --explain and 1 with --lint, but 2 here. The PNG entry
  // is itself sound and would fit this file, yet no answer is printed for it.
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "");
  // Each at the value the module refuses, with what is refused and why.
  EXPECT_EQ(got.err, "fns-classify: " + db + ":13:18: entry 'refused': magic type 'bogus' refused: not one of string, byte, short or long\n"
                     "fns-classify: " + db + ":31:18: entry 'long type': "
                     "magic type 'abcdefghijklmnopqrstuvwxyz123&0xff' refused: its name before '&' is longer than 28 characters\n");
}

// Line numbers matter here too.
const char *const tree_toml =
    R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[[entry]]
name = "gzip"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\037\213'

[[entry]]
name = "gzip named"
parent = "gzip"
gate = true
FNS_FILENAME = '*.gz'

[[entry]]
name = "gzip deflated"
parent = "gzip named"
kind = "deflated gzip"
mime = "application/gzip"
FNS_MAGIC_OFFSET = '2'
FNS_MAGIC_TYPE = 'byte'
FNS_MAGIC_MATCH = '8'

[[entry]]
name = "marked"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'MARK'
range = 3

[[entry]]
name = "refused parent"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'bogus'
FNS_MAGIC_MATCH = 'x'

[[entry]]
name = "under a refused parent"
parent = "refused parent"
FNS_FILENAME = '*'

[[entry]]
name = "text"
content = "text"
kind = "{text}"
mime = "text/plain"
)";

// Listing asks nothing of the module, so the entry with the type 'bogus' and its child appear like
// the others and the status is 0.
TEST(Tree, ListShowsTheTreeTheEngineKeysAndTheKinds) {
  const std::string db = write_file("tree.toml", tree_toml);
  const Outcome got = classify({"--db", db, "--list"});
  ASSERT_EQ(got.status, 0) << got.err;
  // After the line number each level of the tree is set in by two more spaces. The engine keys
  // stand in square brackets, the kind in parentheses if there is one, and the MIME type follows a
  // tab. The kind {text} is shown as written, not filled in.
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                db + ":3: gzip",
                                db + ":9:   gzip named [gate]",
                                db + ":15:     gzip deflated (kind: deflated gzip)\tapplication/gzip",
                                db + ":24: marked [range +3]",
                                db + ":31: refused parent",
                                db + ":37:   under a refused parent",
                                db + ":42: text [text] (kind: {text})\ttext/plain",
                            }));
}

// The child has nothing wrong of its own, but it can be tried only after its parent applies, and a
// refused parent never does. It gets a line without a column and is not counted: 7 entries, 1
// refused.
TEST(Tree, LintSaysWhatARefusedEntryKeepsFromBeingTried) {
  const std::string db = write_file("tree-lint.toml", tree_toml);
  const Outcome got = classify({"--db", db, "--lint"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                db + ":34:18: entry 'refused parent': magic type 'bogus' refused: not one of string, byte, short or long",
                                db + ":37:   so entry 'under a refused parent', below it, is never tried",
                                db + ": 7 entries, 1 refused",
                            }));
}

TEST(Tree, ExplainWalksTheTree) {
  const std::string db = write_file("tree-explain.toml", tree_toml);
  // The lengths are given because the data hold zero bytes, at which a plain C string would end.
  // The byte at offset 2 is 8 in x.gz and 0 in y.gz, so the test of 'gzip deflated' passes for the
  // first and fails for the second.
  const std::string deflated = write_file("x.gz", std::string("\x1f\x8b\x08\x00", 4));
  const std::string stored = write_file("y.gz", std::string("\x1f\x8b\x00\x00", 4));
  // MARK begins at offset 2, inside the starts 0 to 3 that 'range = 3' allows, so the entry
  // applies at +2.
  const std::string marked = write_file("marked", "..MARK\n");
  // Zero bytes make the sample binary, so the last entry, which wants text, fails too. With no
  // entry left the file is reported as data.
  const std::string binary = write_file("zeros", std::string("\0\0\0", 3));
  const Outcome got = classify({"--db", db, "--explain", deflated, stored, marked, binary});
  EXPECT_EQ(got.status, 0);
  const std::string skipped = "skipped: the module refused to build it (magic type 'bogus' refused: not one of string, byte, short or long)";
  // The file x.gz goes down three levels and is named by the kind of the deepest entry, not by its
  // name. For y.gz that entry fails; the one above it is a gate and may not name a file, so the
  // answer comes from 'gzip' at the top, which is no gate. The child of the refused parent gets no
  // line, as it is never reached.
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                deflated + ": sample of 4 bytes",
                                "  line 3: gzip: applies; its children are tried",
                                "    line 9: gzip named: applies; its children are tried",
                                "      line 15: gzip deflated: applies",
                                deflated + ": deflated gzip",
                                stored + ": sample of 4 bytes",
                                "  line 3: gzip: applies; its children are tried",
                                "    line 9: gzip named: applies; its children are tried",
                                "      line 15: gzip deflated: magic test failed",
                                "    line 9: gzip named: none of its children applies, and a gate names nothing: "
                                "the search goes on",
                                "  line 3: gzip: none of its children applies: it names the file",
                                stored + ": gzip",
                                marked + ": sample of 7 bytes",
                                "  line 3: gzip: magic test failed",
                                "  line 24: marked: applies at +2",
                                marked + ": marked",
                                binary + ": sample of 3 bytes",
                                "  line 3: gzip: magic test failed",
                                "  line 24: marked: magic test failed at every start from +0 to +3",
                                "  line 31: refused parent: " + skipped,
                                "  line 42: text: content test failed: wants text, the sample is binary",
                                binary + ": data",
                            }));
}

// "-" is explained as it is classified: its data, under no name, shown as
// /dev/stdin.
TEST(Tree, ExplainReadsStandardInput) {
  const std::string db = write_file("tree-explain-stdin.toml", tree_toml);
  // These are the same 7 bytes as in the file 'marked' of the test before, so the same two entry
  // lines are expected under another heading.
  const Outcome got = classify({"--db", db, "--explain", "-"}, {.input = "..MARK\n"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{
                                "/dev/stdin: sample of 7 bytes",
                                "  line 3: gzip: magic test failed",
                                "  line 24: marked: applies at +2",
                                "/dev/stdin: marked",
                            }));
}

// A database with one entry, "png", whose attributes the cases vary.
std::string png_db(const std::string &name, const std::string &extra_attributes) {
  // The extra attributes must be whole TOML lines, since they are put straight below the name of
  // 'png'. The second entry, 'gif', is the same in each database, so that the cookie of one entry
  // can be held against the other.
  return write_file(name, "attributes = ['FNS_FILENAME', 'FNS_MAGIC_OFFSET', 'FNS_MAGIC_TYPE', 'FNS_MAGIC_MASK', "
                          "'FNS_MAGIC_MATCH']\n[[entry]]\nname = 'png'\n" +
                              extra_attributes + "\n[[entry]]\nname = 'gif'\nFNS_MAGIC_OFFSET = '0'\n"
                                                 "FNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'GIF8'\n");
}

// The doubled backslash leaves \211PNG in the file, and the single quotes of TOML keep it so,
// which means that the module gets the escape itself. Octal 211 is 0x89, the first byte of a PNG
// file.
const char *const png_magic = "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = '\\211PNG'\n";

// The cookie is printed once, from the original database, and then checked against a changed copy
// in each case. The copies have other file names, so the unchanged case also shows that the path
// takes no part in the cookie.
TEST(Cookies, AnEntryAgreesWithItsCookieUntilARecognitionAttributeChanges) {
  const std::string original = png_db("cookie-original.toml", png_magic);
  const Outcome printed = classify({"--db", original, "--cookie", "png"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const auto printed_lines = lines(printed.out);
  // The cookie is handed back below as a single argument, so it has to be the one line printed.
  ASSERT_EQ(printed_lines.size(), 1u) << printed.out;
  const std::string cookie = printed_lines[0];
  // Four backslashes in this source are two in the cookie, where the database has one: \211PNG is
  // printed as \\211PNG.
  EXPECT_NE(cookie.find("\\\\211PNG"), std::string::npos) << "the match text, its backslashes escaped: " << cookie;

  // The status is 0 for a cookie that agrees and 1 for one that does not. The expected sentence is
  // made from it and from the entry name, so a new case needs no text of its own.
  const struct {
    const char *what;
    std::string attributes;
    const char *entry;
    int status;
  } cases[] = {
      {"unchanged", png_magic, "png", 0},
      {"attributes written in another order",
       "FNS_MAGIC_MATCH = '\\211PNG'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_OFFSET = '0'\n", "png", 0},
      {"another match text", "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = '\\211PNH'\n",
       "png", 1},
      {"another offset", "FNS_MAGIC_OFFSET = '1'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = '\\211PNG'\n", "png",
       1},
      {"a name pattern added", std::string(png_magic) + "FNS_FILENAME = '*.png'\n", "png", 1},
      // The mask takes no part in cookies: a changed mask still agrees.
      {"a mask added", std::string(png_magic) + "FNS_MAGIC_MASK = '0xff'\n", "png", 0},
      {"another entry", png_magic, "gif", 1},
  };
  // Gives each case a file of its own, cookie-0.toml to cookie-6.toml, which all stay for a look
  // after a failure.
  int n = 0;
  for (const auto &c : cases) {
    const std::string db = png_db("cookie-" + std::to_string(n++) + ".toml", c.attributes);
    const Outcome got = classify({"--db", db, "--check-cookie", c.entry, cookie});
    EXPECT_EQ(got.status, c.status) << c.what << "\n" << got.err;
    EXPECT_EQ(got.out, std::string(c.entry) + (c.status == 0 ? ": agrees with the cookie\n"
                                                             : ": does not agree with the cookie\n"))
        << c.what;
  }
}

// A cookie that cannot be read counts as one that does not agree, with status 1 and the usual
// sentence, and not as trouble with status 2.
TEST(Cookies, MalformedCookiesDoNotAgree) {
  const std::string db = png_db("cookie-malformed.toml", png_magic);
  // Among them are a cookie that begins well but lacks its closing parenthesis, and a pair of
  // parentheses with nothing between them.
  for (const std::string cookie : {"", "garbage", "(FNS_MAGIC_OFFSET,no-type,<0>", "()"}) {
    const Outcome got = classify({"--db", db, "--check-cookie", "png", cookie});
    EXPECT_EQ(got.status, 1) << "'" << cookie << "'";
    EXPECT_EQ(got.out, "png: does not agree with the cookie\n");
  }
}

TEST(Cookies, AnUnknownEntryNameIsTrouble) {
  const std::string db = png_db("cookie-names.toml", png_magic);
  // In each row args[1] is the entry name, which the checks below rely on. The last row shows that
  // upper and lower case differ: the database has 'png', so 'PNG' is not found.
  for (const auto &args : std::vector<std::vector<std::string>>{{"--cookie", "jpeg"},
                                                                 {"--check-cookie", "jpeg", "(x,no-type,<y>)"},
                                                                 {"--cookie", "PNG"}}) {
    // The row itself is const, so the database option goes in front of a copy, and args[1] remains
    // the entry name.
    auto with_db = args;
    with_db.insert(with_db.begin(), {"--db", db});
    const Outcome got = classify(with_db);
    // Status 2 keeps an unknown entry apart from a cookie that does not agree, which gives 1.
    EXPECT_EQ(got.status, 2) << args[1];
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "fns-classify: " + db + " has no entry named '" + args[1] + "'\n");
  }
}

}  // namespace
}  // namespace cli_test
