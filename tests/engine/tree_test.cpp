// The engine's own mechanisms around the module's tests: entries that refine
// others (parents, gates, siblings in order), content tests (text or binary)
// and magic tests over a range of starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

#include "tests/engine/engine_fixture.h"

namespace {

using host::Database;
using host::Engine;
using host::Step;
using host::Verdict;

using host_test::module;

std::unique_ptr<Database> database(const std::string &entries) { return host_test::database(entries, "", "tree.toml"); }

std::string magic(const char *name, const char *offset, const char *text, const std::string &extra = "") {
  return std::string("[[entry]]\nname = '") + name + "'\nFNS_MAGIC_OFFSET = '" + offset +
         "'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = '" + text + "'\n" + extra + "\n";
}

// "AB" files: a parent that names what its children do not; a gate on "ABx"
// whose children tell "ABx1" from "ABx2"; a sibling after the gate that
// takes any "ABx"; a child named by a pattern alone, which applies only
// under its parent; then entries for text and binary content.
const std::string tree_entries =
    magic("AB", "0", "AB") +                                              // 0
    magic("ABx", "2", "x", "parent = 'AB'\ngate = true") +                // 1
    magic("ABx1", "3", "1", "parent = 'ABx'") +                           // 2
    magic("ABx2", "3", "2", "parent = 'ABx'\nkind = 'second of x'") +     // 3
    magic("ABx any", "2", "x", "parent = 'AB'") +                         // 4
    magic("ABy", "2", "y", "parent = 'AB'") +                             // 5
    "[[entry]]\nname = 'ABy named'\nparent = 'ABy'\nFNS_FILENAME = '*.y'\n\n" +  // 6
    "[[entry]]\nname = 'any .y'\nFNS_FILENAME = '*.y'\n\n" +              // 7
    "[[entry]]\nname = 'text'\ncontent = 'text'\nkind = 'some {text}!'\n\n" +  // 8
    "[[entry]]\nname = 'binary'\ncontent = 'binary'\n";                  // 9

class TreeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module().loaded()) << module().error();
    db = database(tree_entries);
    ASSERT_TRUE(db);
    engine = std::make_unique<Engine>(module(), *db);
    ASSERT_TRUE(engine->refused().empty());
  }
  int classify(const char *name, const std::string &sample) const {
    return engine->classify(name, reinterpret_cast<const unsigned char *>(sample.data()),
                            static_cast<int32_t>(sample.size()));
  }
  std::unique_ptr<Database> db;
  std::unique_ptr<Engine> engine;
};

TEST_F(TreeTest, TheMostRefinedEntryThatAppliesNamesTheFile) {
  const struct {
    const char *name;
    std::string sample;
    int expected;
  } cases[] = {
      {"f", "ABx1", 2},
      {"f", "ABx2", 3},
      {"f", "ABx3", 4},  // the gate's children fail: on to its next sibling
      {"f", "ABy", 5},   // the child's name test fails: the parent names it
      {"f.y", "ABy", 6},
      {"f.y", "ABz", 0},  // no child of AB applies: AB names it
      {"f.y", "XYZ", 7},  // the child's pattern alone would take it, but its parent fails
      {"f", "plain words\n", 8},
      {"f", std::string("\0\1\2", 3), 9},
      {"f", "", -1},  // empty: neither text nor binary
  };
  for (const auto &c : cases) EXPECT_EQ(classify(c.name, c.sample), c.expected) << c.name << " " << c.sample;
}

// -k's walk: it goes on past each entry that names the file, so every
// branch that applies gives its most refined entry, and an entry below which
// another named the file names nothing itself.
TEST_F(TreeTest, EveryKindGivesEachBranchItsMostRefinedEntry) {
  const struct {
    const char *name;
    std::string sample;
    std::vector<int> expected;
  } cases[] = {
      {"f", "ABx1", {2, 4, 8}},     // the gate's child, the gate's sibling, the text; not AB
      {"f.y", "ABy", {6, 7, 8}},    // the child by name, then the other entry for the name
      {"f", "ABy", {5, 8}},         // the child fails: its parent names it, and AB does not
      {"f.y", "ABz", {0, 7, 8}},    // no child of AB applies: AB names it
      {"f", std::string("\0\1\2", 3), {9}},
      {"f", "", {}},
  };
  for (const auto &c : cases) {
    const host::SampleContent content(reinterpret_cast<const unsigned char *>(c.sample.data()),
                                      static_cast<int32_t>(c.sample.size()));
    std::vector<int> found;
    engine->every_kind(c.name, content, found);
    EXPECT_EQ(found, c.expected) << c.name << " " << c.sample;
    // The first is always classify's answer.
    EXPECT_EQ(found.empty() ? -1 : found.front(), engine->classify(c.name, content)) << c.name << " " << c.sample;
  }
}

TEST_F(TreeTest, TheDatabaseKnowsTheTree) {
  const auto &entries = db->entries();
  EXPECT_EQ(entries[0].depth, 0);
  EXPECT_EQ(entries[2].depth, 2);
  EXPECT_EQ(entries[2].parent, 1u);
  EXPECT_TRUE(entries[1].gate);
  EXPECT_TRUE(entries[1].has_children);
  EXPECT_FALSE(entries[4].has_children);
  EXPECT_EQ(entries[2].kind, "ABx1");  // the name, when no kind is given
  EXPECT_EQ(entries[3].kind, "second of x");
  EXPECT_TRUE(entries[8].kind_has_text);
  EXPECT_TRUE(engine->uses_content());
}

TEST_F(TreeTest, TraceShowsEveryStepOfTheWalk) {
  const std::string sample = "ABx3";
  const host::SampleContent content(reinterpret_cast<const unsigned char *>(sample.data()), 4);
  std::vector<Step> steps;
  EXPECT_EQ(engine->trace("f", content, steps), 4);
  const struct {
    Step::What what;
    std::size_t index;
    Verdict verdict;
  } expected[] = {
      {Step::What::tested, 0, Verdict::applies},
      {Step::What::tested, 1, Verdict::applies},
      {Step::What::tested, 2, Verdict::magic_failed},
      {Step::What::tested, 3, Verdict::magic_failed},
      {Step::What::children_failed, 1, Verdict::applies},
      {Step::What::tested, 4, Verdict::applies},
  };
  ASSERT_EQ(steps.size(), std::size(expected));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].what, expected[i].what) << i;
    EXPECT_EQ(steps[i].index, expected[i].index) << i;
    if (steps[i].what == Step::What::tested) {
      EXPECT_EQ(steps[i].verdict, expected[i].verdict) << i;
    }
  }
}

TEST_F(TreeTest, ContentTestsAreTheirOwnVerdict) {
  const std::string binary("\0\1", 2), text = "words\n";
  EXPECT_EQ(engine->test(8, "f", reinterpret_cast<const unsigned char *>(binary.data()), 2), Verdict::content_failed);
  EXPECT_EQ(engine->test(8, "f", reinterpret_cast<const unsigned char *>(text.data()), 6), Verdict::applies);
  EXPECT_EQ(engine->test(9, "f", reinterpret_cast<const unsigned char *>(text.data()), 6), Verdict::content_failed);
  EXPECT_EQ(engine->test(9, "f", nullptr, 0), Verdict::content_failed);
}

TEST(Ranges, TheMagicTestIsTriedAtEveryStartOfTheRange) {
  ASSERT_TRUE(module().loaded()) << module().error();
  // 'MARK' at 2 to 5; a numeric test at 1 to 3; a range with a name test.
  auto db = database(magic("mark", "2", "MARK", "range = 3") +
                     "[[entry]]\nname = 'short'\nFNS_MAGIC_OFFSET = '1'\nFNS_MAGIC_TYPE = 'short'\n"
                     "FNS_MAGIC_MATCH = '0x0102'\nrange = 2\n\n" +
                     "[[entry]]\nname = 'named'\nFNS_FILENAME = '*.n'\nFNS_MAGIC_OFFSET = '0'\n"
                     "FNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'N'\nrange = 100\n");
  ASSERT_TRUE(db);
  const Engine engine(module(), *db);
  const struct {
    const char *name;
    std::string sample;
    int expected;
    int32_t shift;
  } cases[] = {
      {"f", "..MARK", 0, 0},
      {"f", "...MARK", 0, 1},
      {"f", ".....MARK", 0, 3},
      {"f", "......MARK", -1, 0},  // one start too far
      {"f", ".MAR", -1, 0},        // the sample ends inside every start
      {"f", std::string("\0\1\2", 3), 1, 0},
      {"f", std::string("\0\0\0\1\2", 5), 1, 2},
      {"f", std::string("\0\0\0\0\1\2", 6), -1, 0},
      {"x.n", "....N", 2, 4},
      {"x.m", "....N", -1, 0},
      {"x.n", "", -1, 0},
  };
  for (const auto &c : cases) {
    const host::SampleContent content(reinterpret_cast<const unsigned char *>(c.sample.data()),
                                      static_cast<int32_t>(c.sample.size()));
    EXPECT_EQ(engine.classify(c.name, content), c.expected) << c.sample;
    std::vector<Step> steps;
    EXPECT_EQ(engine.trace(c.name, content, steps), c.expected) << c.sample;
    if (c.expected >= 0) {
      ASSERT_FALSE(steps.empty());
      EXPECT_EQ(steps.back().verdict, Verdict::applies);
      EXPECT_EQ(steps.back().shift, c.shift) << c.sample;
    }
  }
}

TEST(Nesting, ADeepChainIsWalkedWithoutRecursion) {
  ASSERT_TRUE(module().loaded()) << module().error();
  // Each entry refines the one before; all but the last are gates.
  constexpr int depth = 20000;
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += "[[entry]]\nname = 'e" + std::to_string(i) + "'\nFNS_FILENAME = '*'\n";
    if (i > 0) text += "parent = 'e" + std::to_string(i - 1) + "'\n";
    if (i + 1 < depth) text += "gate = true\n";
  }
  auto db = database(text);
  ASSERT_TRUE(db);
  const Engine engine(module(), *db);
  EXPECT_EQ(engine.classify("any", nullptr, 0), depth - 1);
}

}  // namespace
