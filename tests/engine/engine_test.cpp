#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Every test of the fixture runs with the entries built at once and built
// when first needed: the answers, refusals and verdicts are the same.
class EngineTest : public testing::TestWithParam<host::Building> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module().loaded()) << module().error();
    db = database(kinds);
    ASSERT_TRUE(db);
    engine = std::make_unique<Engine>(module(), *db, nullptr, GetParam());
  }
  std::unique_ptr<Database> db;
  std::unique_ptr<Engine> engine;
};

TEST_P(EngineTest, TheFirstEntryThatAppliesWins) {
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

TEST_P(EngineTest, TellsTheNameTestFromTheMagicTest) {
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

TEST_P(EngineTest, RefusedEntriesAreListedAndNeverApply) {
  EXPECT_EQ(engine->refused(), std::vector<std::size_t>{3});
  for (std::size_t i = 0; i < db->entries().size(); ++i) EXPECT_EQ(engine->built(i), i != 3) << i;
}

TEST_P(EngineTest, CatchAllMeansNoRecognitionAttribute) {
  const bool expected[] = {false, false, false, false, true, true};
  for (std::size_t i = 0; i < db->entries().size(); ++i) EXPECT_EQ(engine->catch_all(i), expected[i]) << i;
}

TEST_P(EngineTest, RefusalsComeBackAsValuesWithTheirReason) {
  ASSERT_NE(engine->refusal(3), nullptr);
  EXPECT_EQ(engine->refusal(3)->attribute, "FNS_MAGIC_TYPE");
  EXPECT_NE(engine->refusal(3)->reason.find("'bogus'"), std::string::npos) << engine->refusal(3)->reason;
  for (std::size_t i = 0; i < db->entries().size(); ++i) {
    if (i == 3) continue;
    EXPECT_EQ(engine->refusal(i), nullptr) << i;
  }
}

TEST_P(EngineTest, BuildingWritesNothingToTheStandardErrorStream) {
  // The module writes its message only when build is handed a type it
  // refuses; the engine finds such types with the module's own reading first.
  testing::internal::CaptureStderr();
  const Engine quiet(module(), *db, nullptr, GetParam());
  // Built late, an entry writes nothing either.
  EXPECT_EQ(quiet.classify("x.c", text, sizeof text), 2);
  const host::Built built = host::build_entry(module(), db->space(), *db->entries()[3].entry);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(quiet.refused(), std::vector<std::size_t>{3});
  EXPECT_FALSE(built.block);
  ASSERT_TRUE(built.refusal);
  EXPECT_EQ(built.refusal->attribute, "FNS_MAGIC_TYPE");
}

// Each kind of refusal, with the attribute it names and words of its reason.
TEST(EngineRefusals, SayWhatIsRefusedAndWhy) {
  std::string stalls = "*";
  for (int d = 0; d < 8; ++d) stalls += "{,?}[ab-]{[b]";
  stalls += "x";
  for (char c = 'A'; c < 'A' + 8; ++c) stalls += std::string("}") + c;
  const struct {
    std::string attributes;
    std::string attribute;
    std::string words;
  } cases[] = {
      {"FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'quad'\nFNS_MAGIC_MATCH = '1'", "FNS_MAGIC_TYPE",
       "not one of string, byte, short or long"},
      {"FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'abcdefghijklmnopqrstuvwxyz123&0xff'\nFNS_MAGIC_MATCH = '1'",
       "FNS_MAGIC_TYPE", "longer than 28 characters"},
      {"FNS_FILENAME = '" + stalls + "'", "FNS_FILENAME", "more than 1024 states"},
  };
  for (const auto &c : cases)
    for (const host::Building building : {host::Building::at_once, host::Building::when_needed}) {
    auto db = database("[[entry]]\nname = 'one'\n" + c.attributes + "\n");
    ASSERT_TRUE(db) << c.attributes;
    testing::internal::CaptureStderr();
    const Engine engine(module(), *db, nullptr, building);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.attributes;
    ASSERT_EQ(engine.refused(), std::vector<std::size_t>{0}) << c.attributes;
    EXPECT_EQ(engine.refusal(0)->attribute, c.attribute);
    EXPECT_NE(engine.refusal(0)->reason.find(c.words), std::string::npos) << engine.refusal(0)->reason;
    EXPECT_EQ(engine.classify("x", text, sizeof text), -1);
    }
  // A type the module knows, spelt with a mask, is no refusal.
  auto db = database("[[entry]]\nname = 'one'\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'long&0xff'\n"
                     "FNS_MAGIC_MATCH = '1'\n");
  ASSERT_TRUE(db);
  EXPECT_TRUE(Engine(module(), *db).refused().empty());
}

TEST_P(EngineTest, ClassifiesFromManyThreadsAtOnce) {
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

INSTANTIATE_TEST_SUITE_P(Building, EngineTest, testing::Values(host::Building::at_once, host::Building::when_needed),
                         [](const testing::TestParamInfo<host::Building> &tested) {
                           return tested.param == host::Building::at_once ? "AtOnce" : "WhenNeeded";
                         });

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
  // Five entries, each built with five id look-ups and five value fetches;
  // the one whose type the module refuses is never handed to build.
  const std::size_t built[] = {0, 1, 2, 4, 5};
  ASSERT_EQ(log.size(), std::size(built) * 10u);
  const char *order[] = {"FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_MATCH", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK"};
  const int32_t ids[] = {1, 2, 5, 3, 4};
  for (std::size_t b = 0; b < std::size(built); ++b)
    for (std::size_t k = 0; k < 5; ++k) {
      const auto &asked = log[b * 10 + k];
      EXPECT_EQ(asked.kind, host::HostCall::attribute_id);
      EXPECT_EQ(asked.name, order[k]);
      EXPECT_EQ(asked.id, ids[k]);
      const auto &fetched = log[b * 10 + 5 + k];
      EXPECT_EQ(fetched.kind, host::HostCall::attribute);
      EXPECT_EQ(fetched.id, ids[k]);
      EXPECT_EQ(fetched.entry, db->entries()[built[b]].entry);
    }
}

// Built when first needed, an entry is built the first time a file reaches
// it (the index may spare it), with the same calls as at once, and never
// again; the refused entry never.
TEST(HostCalls, AnEntryBuiltWhenNeededIsBuiltOnceWhenAFileFirstReachesIt) {
  auto db = database(kinds);
  ASSERT_TRUE(db);
  std::vector<host::HostCall> log;
  db->space().record_calls(&log);
  const Engine engine(module(), *db, nullptr, host::Building::when_needed);
  EXPECT_TRUE(log.empty()) << log.size() << " calls before any file";
  // The entries each build in the log asked for, checking that each build
  // made the ten calls of one entry in build's order.
  const char *order[] = {"FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_MATCH", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK"};
  const auto built = [&] {
    std::vector<const host::Entry *> entries;
    EXPECT_EQ(log.size() % 10, 0u);
    for (std::size_t b = 0; b + 10 <= log.size(); b += 10) {
      for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(log[b + k].kind, host::HostCall::attribute_id);
        EXPECT_EQ(log[b + k].name, order[k]);
        EXPECT_EQ(log[b + 5 + k].kind, host::HostCall::attribute);
        EXPECT_EQ(log[b + 5 + k].entry, log[b + 5].entry);
      }
      entries.push_back(log[b + 5].entry);
    }
    log.clear();
    return entries;
  };
  EXPECT_EQ(engine.classify("x.c", text, sizeof text), 2);
  std::vector<const host::Entry *> first = built();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), db->entries()[2].entry);  // the one that applies, last
  EXPECT_EQ(engine.classify("x.c", text, sizeof text), 2);
  EXPECT_EQ(engine.classify("y.c", text, sizeof text), 2);
  EXPECT_TRUE(built().empty()) << "entries built again";
  // Every other kind of file: each entry is built at most once in all, the
  // refused one never.
  std::vector<const host::Entry *> all = first;
  EXPECT_EQ(engine.classify("plain", text, sizeof text), 4);
  EXPECT_EQ(engine.classify("a.png", png, sizeof png), 0);
  EXPECT_EQ(engine.classify("a.dat", png, sizeof png), 1);
  for (const host::Entry *entry : built()) all.push_back(entry);
  db->space().record_calls(nullptr);
  for (std::size_t i = 0; i < db->entries().size(); ++i) {
    const auto times = std::count(all.begin(), all.end(), db->entries()[i].entry);
    EXPECT_LE(times, i == 3 ? 0 : 1) << db->entries()[i].name;
  }
  for (const std::size_t i : {0, 1, 2, 4})
    EXPECT_EQ(std::count(all.begin(), all.end(), db->entries()[i].entry), 1) << db->entries()[i].name;
}

}  // namespace
