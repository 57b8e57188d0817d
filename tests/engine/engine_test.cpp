#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fns_mgr.h"

#include "tests/engine/engine_fixture.h"

namespace {

using host::Database;
using host::Engine;
using host::Verdict;

using host_test::module;

std::unique_ptr<Database> database(const std::string &entries) {
  return host_test::database(entries, ", 'NOTE'", "engine.toml");
}

// Three kinds that overlap: a PNG named *.png, any PNG, C sources by name;
// then one the module refuses, a note-only entry and a bare catch-all.
const char *const kinds = R"(
[[entry]]
name = "png by name"
FNS_FILENAME = '*.png'
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\211PNG'

[[entry]]
name = "png"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\211PNG'

[[entry]]
name = "c source"
FNS_FILENAME = '*.c'

[[entry]]
name = "refused"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'bogus'
FNS_MAGIC_MATCH = 'x'

[[entry]]
name = "noted"
NOTE = 'only a note: no recognition attribute'

[[entry]]
name = "all"
)";

const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const unsigned char text[] = {'i', 'n', 't', ' ', 'x', ';'};

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module().loaded()) << module().error();
    db = database(kinds);
    ASSERT_TRUE(db);
    engine = std::make_unique<Engine>(module(), *db);
  }
  std::unique_ptr<Database> db;
  std::unique_ptr<Engine> engine;
};

TEST_F(EngineTest, TheFirstEntryThatAppliesWins) {
  struct Case {
    const char *name;
    const unsigned char *sample;
    int32_t length;
    int expected;
  } cases[] = {
      {"/img/a.png", png, sizeof png, 0},
      {"/img/a.dat", png, sizeof png, 1},
      {"a.png", text, sizeof text, 4},  // the name fits, the magic does not: on to the note
      {"/src/x.c", text, sizeof text, 2},
      {"/src/x.c", png, sizeof png, 1},  // magic entries come first
      {"plain", text, sizeof text, 4},
      {"plain", png, 3, 4},  // too short for the four bytes
      {"plain", nullptr, 0, 4},
  };
  for (const auto &c : cases)
    EXPECT_EQ(engine->classify(c.name, c.sample, c.length), c.expected) << c.name << " " << c.length;
}

TEST_F(EngineTest, TellsTheNameTestFromTheMagicTest) {
  EXPECT_EQ(engine->test(0, "a.png", png, sizeof png), Verdict::applies);
  EXPECT_EQ(engine->test(0, "a.gif", png, sizeof png), Verdict::name_failed);
  EXPECT_EQ(engine->test(0, "a.png", text, sizeof text), Verdict::magic_failed);
  // Both fail: the name test is the one reported.
  EXPECT_EQ(engine->test(0, "a.gif", text, sizeof text), Verdict::name_failed);
  EXPECT_EQ(engine->test(1, "a.gif", text, sizeof text), Verdict::magic_failed);
  EXPECT_EQ(engine->test(2, "x.h", text, sizeof text), Verdict::name_failed);
  EXPECT_EQ(engine->test(2, "x.c", nullptr, 0), Verdict::applies);
  EXPECT_EQ(engine->test(3, "x.c", text, sizeof text), Verdict::not_built);
  EXPECT_EQ(engine->test(5, "", nullptr, 0), Verdict::applies);
}

TEST_F(EngineTest, RefusedEntriesAreListedAndNeverApply) {
  EXPECT_EQ(engine->refused(), std::vector<std::size_t>{3});
  for (std::size_t i = 0; i < db->entries().size(); ++i) EXPECT_EQ(engine->built(i), i != 3) << i;
}

TEST_F(EngineTest, CatchAllMeansNoRecognitionAttribute) {
  const bool expected[] = {false, false, false, false, true, true};
  for (std::size_t i = 0; i < db->entries().size(); ++i) EXPECT_EQ(engine->catch_all(i), expected[i]) << i;
}

TEST_F(EngineTest, BuildCapturedReturnsTheModulesMessage) {
  testing::internal::CaptureStderr();
  bool refused = false;
  const std::string message = Engine::build_captured(module(), *db, 3, refused);
  bool good_refused = true;
  const std::string none = Engine::build_captured(module(), *db, 1, good_refused);
  const std::string leaked = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(refused);
  EXPECT_EQ(message, "Unknown magic type bogus");
  EXPECT_FALSE(good_refused);
  EXPECT_EQ(none, "");
  EXPECT_EQ(leaked, "") << "the message must not reach the real standard error";
}

TEST_F(EngineTest, KeepsTheModulesMessagesForRefusedEntriesOffTheStream) {
  testing::internal::CaptureStderr();
  const Engine quiet(module(), *db);
  const std::string leaked = testing::internal::GetCapturedStderr();
  EXPECT_EQ(leaked, "") << "building the entries must not write the module's message bare";
  for (std::size_t i = 0; i < db->entries().size(); ++i)
    EXPECT_EQ(quiet.refusal_message(i), i == 3 ? "Unknown magic type bogus" : "") << i;
  // The stream is back where it was: what is written now is not captured.
  testing::internal::CaptureStderr();
  std::fprintf(stderr, "after\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
}

TEST_F(EngineTest, ClassifiesFromManyThreadsAtOnce) {
  const char *names[] = {"a.png", "b.bin", "c.c", "d"};
  const unsigned char *samples[] = {png, png, text, text};
  const int32_t lengths[] = {sizeof png, sizeof png, sizeof text, sizeof text};
  const int expected[] = {0, 1, 2, 4};
  std::vector<int> wrong(8, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 2000; ++round) {
          const std::size_t k = (t + static_cast<std::size_t>(round)) % 4;
          if (engine->classify(names[k], samples[k], lengths[k]) != expected[k]) ++wrong[t];
        }
      });
  }
  for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(EngineEmpty, AnEmptyDatabaseRecognisesNothing) {
  auto db = database("");
  ASSERT_TRUE(db);
  const Engine engine(module(), *db);
  EXPECT_EQ(engine.classify("x.png", png, sizeof png), -1);
  EXPECT_TRUE(engine.refused().empty());
}

// The host calls as the module sees them: the namespace handle is the
// database's namespace, the entry handle one of its entries.
TEST(HostCalls, AnswerFromTheDatabase) {
  auto db = database(kinds);
  ASSERT_TRUE(db);
  void *ns = &db->space();
  void *png_entry = db->entries()[1].entry;
  void *c_entry = db->entries()[2].entry;
  EXPECT_EQ(vor_get_attribute_id(ns, "FNS_FILENAME"), 1);
  EXPECT_EQ(vor_get_attribute_id(ns, "FNS_MAGIC_MATCH"), 5);
  EXPECT_EQ(vor_get_attribute_id(ns, "NOTE"), 6);
  EXPECT_EQ(vor_get_attribute_id(ns, "FNS_MAGIC_match"), 0);
  EXPECT_EQ(vor_get_attribute_id(ns, "name"), 0);
  EXPECT_STREQ(vor_get_attribute(ns, png_entry, 5), "\\211PNG");
  EXPECT_STREQ(vor_get_attribute(ns, c_entry, 1), "*.c");
  EXPECT_EQ(vor_get_attribute(ns, png_entry, 1), nullptr);
  EXPECT_EQ(vor_get_attribute(ns, png_entry, 0), nullptr);
  EXPECT_EQ(vor_get_attribute(ns, png_entry, 99), nullptr);
}

TEST(HostCalls, BuildAsksForTheFiveAttributesThenTheirValues) {
  auto db = database(kinds);
  ASSERT_TRUE(db);
  std::vector<host::HostCall> log;
  db->space().record_calls(&log);
  const Engine engine(module(), *db);
  db->space().record_calls(nullptr);
  // Six entries, each built with five id look-ups and five value fetches.
  ASSERT_EQ(log.size(), 6u * 10u);
  const char *order[] = {"FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_MATCH", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK"};
  const int32_t ids[] = {1, 2, 5, 3, 4};
  for (std::size_t e = 0; e < 6; ++e)
    for (std::size_t k = 0; k < 5; ++k) {
      const auto &asked = log[e * 10 + k];
      EXPECT_EQ(asked.kind, host::HostCall::attribute_id);
      EXPECT_EQ(asked.name, order[k]);
      EXPECT_EQ(asked.id, ids[k]);
      const auto &fetched = log[e * 10 + 5 + k];
      EXPECT_EQ(fetched.kind, host::HostCall::attribute);
      EXPECT_EQ(fetched.id, ids[k]);
      EXPECT_EQ(fetched.entry, db->entries()[e].entry);
    }
}

}  // namespace
