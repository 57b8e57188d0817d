// The engine's index against the walk that tries every entry: over many
// names and samples, made from the entries themselves (so that most tests
// pass somewhere) and at random, on the built-in database, the earlier one,
// the fixtures' shared-mime-info, the system's when it is installed, and
// random databases with malformed patterns, every operator, masks, ranges,
// gates and content tests. The two must give the same entry for every file,
// and so must an engine that builds its entries when first needed, and one
// whose index was kept with the compiled database.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compiled/compiled_codec.h"
#include "engine/engine.h"
#include "engine/database/entry_definition.h"
#include "engine/mimeinfo/mime_convert.h"
#include "engine/mimeinfo/mime_info.h"
#include "module/entry/convert_str.h"

namespace {

host::Module &module() {
  static host::Module loaded{FNS_MODULE_PATH};
  return loaded;
}

std::unique_ptr<host::Database> from_toml(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = host::Database::parse(text.str(), path);
  if (auto *error = std::get_if<host::DatabaseError>(&parsed)) {
    ADD_FAILURE() << error->message();
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<host::Database>>(parsed));
}

std::unique_ptr<host::Database> from_xml(const std::vector<std::string> &files) {
  host::MimeInfo info;
  for (const auto &file : files)
    if (!std::holds_alternative<std::monostate>(info.add_file(file))) return nullptr;
  auto made = host::convert_mime_info(info).database("converted");
  if (auto *error = std::get_if<host::DatabaseError>(&made)) {
    ADD_FAILURE() << error->message();
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<host::Database>>(made));
}

// The module's string escapes, read by the module's own code.
std::string unescape(const std::string &text) {
  std::string out(text.size() + 1, '\0');
  out.resize(fns::convert_str(text.c_str(), out.data()));
  return out;
}

class Prober {
 public:
  Prober(const host::Database &db, unsigned seed) : db_(db), random_(seed) {}

  // A name after an entry's pattern: each '*' a few bytes, each set one
  // byte of it, each group one of its parts; or a name at random.
  std::string name() {
    const auto *pattern = pick_attribute("FNS_FILENAME");
    if (pattern == nullptr || chance(5)) return random_text("ab.c-]xyzTXT", 8);
    std::string out;
    const std::string &p = *pattern;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const char c = p[i];
      if (c == '*') {
        out += random_text("ab.xz", 3);
      } else if (c == '?') {
        out += random_text("ab.", 1, 1);
      } else if (c == '[') {
        const std::size_t close = p.find(']', i + 2);
        if (close == std::string::npos || chance(8)) continue;
        out += p[i + 1 + random_() % (close - i - 1)];
        i = close;
      } else if (c == '{' || c == '}' || c == ',') {
        if (chance(2)) out += c;
      } else {
        out += chance(20) ? static_cast<char>(c ^ 0x20) : c;
      }
    }
    if (chance(10)) out = "dir/" + out;
    return out;
  }

  // A sample with an entry's magic at its offset (shifted when it has a
  // range), over random, text or zero bytes; or no magic at all.
  std::string sample() {
    std::string out;
    const int fill = static_cast<int>(random_() % 4);
    const std::size_t size = random_() % 48;
    for (std::size_t i = 0; i < size; ++i)
      out += fill == 0 ? static_cast<char>(random_()) : fill == 1 ? 'a' + static_cast<char>(i % 26) : '\0';
    if (chance(6)) return out;
    const auto &entries = db_.entries();
    const auto &e = entries[random_() % entries.size()];
    const auto value = [&](const char *name) { return db_.space().attribute(*e.entry, db_.space().attribute_id(name)); };
    const char *offset = value("FNS_MAGIC_OFFSET");
    const char *type = value("FNS_MAGIC_TYPE");
    const char *match = value("FNS_MAGIC_MATCH");
    if (offset == nullptr || type == nullptr || match == nullptr) return out;
    long at = std::strtol(offset, nullptr, 0);
    if (at < 0 || at > 40000) return out;
    if (e.range > 0) at += static_cast<long>(random_() % static_cast<unsigned>(e.range + 1));
    std::string bytes;
    const std::string t = type;
    if (t.rfind("string", 0) == 0) {
      bytes = unescape(match);
    } else {
      std::string m = match;
      if (!m.empty() && std::string("=<>&^").find(m[0]) != std::string::npos) m.erase(0, 1);
      const unsigned long v = std::strtoul(m.c_str(), nullptr, 0);
      const int width = t.rfind("byte", 0) == 0 ? 1 : t.rfind("short", 0) == 0 ? 2 : 4;
      for (int k = width - 1; k >= 0; --k) bytes += static_cast<char>(v >> (8 * k));
    }
    if (chance(4) && !bytes.empty()) bytes[random_() % bytes.size()] ^= 1;
    if (out.size() < static_cast<std::size_t>(at) + bytes.size()) out.resize(static_cast<std::size_t>(at) + bytes.size(), ' ');
    out.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
    if (chance(5)) out.resize(random_() % (out.size() + 1));
    return out;
  }

 private:
  bool chance(unsigned one_in) { return random_() % one_in == 0; }
  std::string random_text(const char *alphabet, std::size_t most, std::size_t least = 0) {
    const std::string a = alphabet;
    std::string out;
    const std::size_t n = least + random_() % (most - least + 1);
    for (std::size_t i = 0; i < n; ++i) out += a[random_() % a.size()];
    return out;
  }
  const std::string *pick_attribute(const char *name) {
    const auto &entries = db_.entries();
    for (int tries = 0; tries < 8; ++tries) {
      const auto &e = entries[random_() % entries.size()];
      const auto found = e.entry->values.find(db_.space().attribute_id(name));
      if (found != e.entry->values.end()) return &found->second;
    }
    return nullptr;
  }

  const host::Database &db_;
  std::mt19937 random_;
};

// The two walks agree on every probe, and so does an engine that builds its
// entries when first needed (with the same refusals, found at the start);
// returns how many probes some entry named.
int expect_same_answers(host::Database &db, unsigned seed, int probes) {
  const host::Engine engine(module(), db);
  const host::Engine late(module(), db, nullptr, host::Building::when_needed);
  // And one whose index was kept with the compiled database and read back.
  const std::string encoded = host::encode_database(db);
  const auto compiled =
      host::decode_database({reinterpret_cast<const unsigned char *>(encoded.data()), encoded.size()});
  if (compiled == nullptr) {
    ADD_FAILURE() << db.source() << ": its compiled form reads back as none";
    return 0;
  }
  const host::Engine kept(module(), *compiled);
  // Built when first needed by the plan kept with it, with the same refusals.
  const host::Engine kept_late(module(), *compiled, nullptr, host::Building::when_needed);
  EXPECT_EQ(kept_late.refused(), engine.refused()) << db.source();
  EXPECT_EQ(late.refused(), engine.refused()) << db.source();
  for (const std::size_t i : engine.refused()) EXPECT_EQ(late.refusal(i)->reason, engine.refusal(i)->reason);
  Prober prober(db, seed);
  int named = 0;
  for (int i = 0; i < probes; ++i) {
    const std::string name = prober.name();
    const std::string sample = prober.sample();
    const host::SampleContent a(reinterpret_cast<const unsigned char *>(sample.data()),
                                static_cast<int32_t>(sample.size()));
    const host::SampleContent b(reinterpret_cast<const unsigned char *>(sample.data()),
                                static_cast<int32_t>(sample.size()));
    const int indexed = engine.classify(name.c_str(), a);
    const int every = engine.classify_every_entry(name.c_str(), b);
    const int built_late = late.classify(name.c_str(), b);
    const int read_back = kept.classify(name.c_str(), b);
    const int read_back_late = kept_late.classify(name.c_str(), b);
    if (indexed != every || built_late != indexed || read_back != indexed || read_back_late != indexed) {
      ADD_FAILURE() << db.source() << ": '" << name << "' with a sample of " << sample.size()
                    << " bytes: the index gives " << indexed << ", every entry " << every
                    << ", entries built when needed " << built_late << ", the index read back " << read_back
                    << ", read back and built when needed " << read_back_late;
      return named;
    }
    named += indexed >= 0 ? 1 : 0;
  }
  return named;
}

// A byte's test promises the bytes it passes under every operator, as the
// module reads '>' (at most) and '<' (at least), with its mask; one that
// every byte or no byte passes promises nothing.
TEST(IndexDifferential, ByteTestsPromiseTheBytesTheyPass) {
  struct Case {
    const char *mask, *match;
    bool (*passes)(unsigned b);
  };
  const Case cases[] = {
      {nullptr, ">32", [](unsigned b) { return b <= 32; }},
      {nullptr, "<0x30", [](unsigned b) { return b >= 0x30; }},
      {nullptr, "=65", [](unsigned b) { return b == 65; }},
      {nullptr, "^65", [](unsigned b) { return b != 65; }},
      {nullptr, "&0x81", [](unsigned b) { return (b & 0x81) == 0x81; }},
      {"0x0c", "8", [](unsigned b) { return (b & 0x0c) == 8; }},
      {"0xf0", "<0x40", [](unsigned b) { return (b & 0xf0) >= 0x40; }},
  };
  for (const Case &c : cases) {
    const host::MagicKey key = host::magic_key("3", "byte", c.mask, c.match);
    ASSERT_TRUE(key.known) << c.match;
    EXPECT_EQ(key.offset, 3U) << c.match;
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(key.first.test(b), c.passes(b)) << c.match << " byte " << b;
  }
  EXPECT_FALSE(host::magic_key("0", "byte", nullptr, "<0").known);    // every byte
  EXPECT_FALSE(host::magic_key("0", "byte", nullptr, "=300").known);  // no byte
}

TEST(IndexDifferential, BuiltInAndEarlierDatabases) {
  for (const char *path : {FNS_TYPES_TOML, FNS_LEGACY_TYPES}) {
    auto db = from_toml(path);
    ASSERT_TRUE(db);
    EXPECT_GT(expect_same_answers(*db, 11, 20000), 2000) << path;
  }
}

TEST(IndexDifferential, ConvertedSharedMimeInfo) {
  const std::string data = FNS_TEST_DATA;
  auto fixture = from_xml(host::mime_package_files(
      host::mime_data_directories((data + "/xdg/user").c_str(), nullptr, (data + "/xdg/system").c_str())));
  ASSERT_TRUE(fixture);
  EXPECT_GT(expect_same_answers(*fixture, 12, 20000), 2000);
  auto refusals = from_xml({data + "/refusals.xml"});
  ASSERT_TRUE(refusals);
  expect_same_answers(*refusals, 13, 5000);
  // The system's database, a thousand entries and more, when it is there.
  const auto system = host::mime_package_files({"/usr/share"});
  if (!system.empty()) {
    auto db = from_xml(system);
    ASSERT_TRUE(db);
    EXPECT_GT(db->entries().size(), 1000U);
    EXPECT_GT(expect_same_answers(*db, 14, 30000), 3000);
  }
}

// Databases of entries at random, over a small alphabet so that names,
// patterns and magic meet often: malformed patterns, brace groups, sets with
// ranges; every type and operator, masks in both places, odd number texts,
// ranges; trees with gates and content tests; and groups large enough to be
// indexed.
std::vector<host::EntryDefinition> random_entries(std::mt19937 &random) {
  const auto pick = [&](std::initializer_list<const char *> list) {
    return *(list.begin() + random() % list.size());
  };
  const auto text = [&](const std::string &alphabet, std::size_t most) {
    std::string out;
    const std::size_t n = random() % (most + 1);
    for (std::size_t i = 0; i < n; ++i) out += alphabet[random() % alphabet.size()];
    return out;
  };
  std::vector<host::EntryDefinition> entries;
  const std::size_t count = 20 + random() % 60;
  for (std::size_t i = 0; i < count; ++i) {
    host::EntryDefinition e;
    e.name = std::string("e").append(std::to_string(i));
    // (Strings built by appending: GCC 12 warns falsely on `literal + string`.)
    if (random() % 3 != 0)
      e.attributes.emplace_back("FNS_FILENAME", std::string(pick({"*", "*.", "", "ab*", "[ab]*"})).append(text("ab.c*?[]{},-", 5)));
    if (random() % 3 != 0) {
      e.attributes.emplace_back("FNS_MAGIC_OFFSET", pick({"0", "1", "2", "3", "010", "0x2", " 1", "-1", "1x"}));
      const std::string type = pick({"string", "byte", "short", "long", "byte&0xf0", "short&0x0ff0", "long&0xff00ff00",
                                     "byte&", "Byte"});
      e.attributes.emplace_back("FNS_MAGIC_TYPE", type);
      if (random() % 4 == 0) e.attributes.emplace_back("FNS_MAGIC_MASK", pick({"0xf", "0", "0xff00", "7"}));
      if (type == "string")
        e.attributes.emplace_back("FNS_MAGIC_MATCH", text("ab\\0x17", 6));
      else
        e.attributes.emplace_back("FNS_MAGIC_MATCH", std::string(pick({"", "=", ">", "<", "&", "^"}))
                                                         .append(pick({"0x61", "97", "0", "0x6162", "0x61626364", "0141", "0x1ff", "x"})));
      if (random() % 5 == 0) e.range = static_cast<int32_t>(random() % 6);
    }
    // A third of them refine an earlier entry, often the same one.
    if (i > 0 && random() % 3 == 0) e.parent = std::string("e").append(std::to_string(random() % 2 == 0 ? 0 : random() % i));
    if (random() % 6 == 0) e.content = random() % 2 == 0 ? host::Content::text : host::Content::binary;
    entries.push_back(std::move(e));
  }
  // Gates need children; content may not contradict a parent's.
  for (auto &e : entries) {
    bool children = false;
    for (const auto &other : entries) children = children || other.parent == e.name;
    e.gate = children && random() % 2 == 0;
  }
  return entries;
}

TEST(IndexDifferential, RandomDatabases) {
  std::mt19937 random(15);
  int databases = 0;
  for (int round = 0; round < 200; ++round) {
    auto made = host::Database::assemble(random_entries(random), "random " + std::to_string(round), {});
    if (!std::holds_alternative<std::unique_ptr<host::Database>>(made)) continue;  // a child that contradicts its parent
    ++databases;
    expect_same_answers(*std::get<std::unique_ptr<host::Database>>(made), static_cast<unsigned>(round), 1500);
    if (HasFailure()) return;
  }
  EXPECT_GT(databases, 100);
}

}  // namespace
