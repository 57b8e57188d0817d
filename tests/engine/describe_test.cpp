// The engine's descriptions: values read only from the entry the walk
// chose, additions tried along its path in database order, and a byte
// source that reads past the sample taking the sample's place.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "tests/engine/engine_fixture.h"

namespace host_test {
namespace {

using namespace std::string_literals;

const char *const entries = R"toml(
[words.os]
3 = "Unix"

[[entry]]
name = "box"
kind = "box, version {byte@4}"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = 'BOX!'

[[entry]]
name = "box by name"
parent = "box"
kind = "named box, version {byte@4}"
FNS_FILENAME = '*.box'

[[entry]]
name = "box os"
parent = "box"
adds = ", for {byte@5 =os}"

[[entry]]
name = "box flag"
parent = "box"
adds = ", flagged"
FNS_MAGIC_OFFSET = '6'
FNS_MAGIC_TYPE = 'byte'
FNS_MAGIC_MATCH = '1'

[[entry]]
name = "box flag detail"
parent = "box flag"
adds = " ({short-le@8} of them)"

[[entry]]
name = "box tail"
parent = "box"
adds = ", tail {long@-4 %#x}"
)toml";

// The whole file, when the sample is only its start: what a reader past
// the sample gives.
class WholeFile final : public host::ByteSource {
 public:
  explicit WholeFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(std::uint64_t offset, unsigned char *out, std::size_t n) const override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, bytes_.size() - offset);
    bytes_.copy(reinterpret_cast<char *>(out), got, offset);
    return got;
  }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
};

TEST(Describe, ValuesAndAdditionsAlongThePathOfTheEntryThatNamesTheFile) {
  auto db = database(entries);
  ASSERT_NE(db, nullptr);
  host::Engine engine(module(), *db);
  const std::string file = "BOX!\x07\x03\x01\x00\x05\x00"s + std::string(100, '.') + "\xde\xad\xbe\xef"s;
  const auto describe = [&](const char *name, std::size_t sample, const host::ByteSource *source = nullptr) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    const host::SampleContent content(bytes, static_cast<int32_t>(sample));
    const int index = engine.classify(name, content);
    EXPECT_GE(index, 0);
    const host::SampleSource own(bytes, sample, file.size());
    return engine.describe(static_cast<std::size_t>(index), name, content, source != nullptr ? *source : own);
  };
  // Additions hang below "box": they come along for its child too, in
  // database order, a nested one right after the one it hangs on.
  EXPECT_EQ(describe("x.bin", file.size()), "box, version 7, for Unix, flagged (5 of them), tail 0xdeadbeef");
  EXPECT_EQ(describe("x.box", file.size()), "named box, version 7, for Unix, flagged (5 of them), tail 0xdeadbeef");
  // A sample of 9 bytes: the short at 8 and the file's end lie past it.
  EXPECT_EQ(describe("x.bin", 9), "box, version 7, for Unix, flagged");
  // The same sample with a source that reads on: what lies past it is shown.
  const WholeFile whole(file);
  EXPECT_EQ(describe("x.bin", 9, &whole), "box, version 7, for Unix, flagged (5 of them), tail 0xdeadbeef");
  EXPECT_TRUE(engine.describes(0));

  // --explain's account: each addition tried, with what it gave.
  std::vector<host::DescriptionPart> parts;
  const host::SampleContent content(reinterpret_cast<const unsigned char *>(file.data()), 9);
  const host::SampleSource source(reinterpret_cast<const unsigned char *>(file.data()), 9, file.size());
  engine.describe(0, "x.bin", content, source, &parts);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].text, "box, version 7");
  EXPECT_EQ(db->entries()[parts[3].index].name, "box flag detail");
  EXPECT_EQ(parts[3].verdict, host::Verdict::applies);
  EXPECT_EQ(parts[3].text, "");
  ASSERT_EQ(parts[3].values.size(), 1u);
  EXPECT_FALSE(parts[3].values[0].present);
  EXPECT_EQ(parts[3].values[0].why, "bytes 8 to 9 cannot be read");
}

TEST(Describe, AdditionsNeverChooseTheKind) {
  // A gate whose only children add is a gate without children.
  EXPECT_EQ(host::Database::parse("attributes = []\n[[entry]]\nname = 'g'\ngate = true\n[[entry]]\nname = 'a'\n"
                                  "parent = 'g'\nadds = ', a'\n",
                                  "t.toml")
                .index(),
            1u);
  // An entry with additions still names the file when no child does, and
  // an addition that applies is not a child that applied.
  auto db = database(entries);
  ASSERT_NE(db, nullptr);
  host::Engine engine(module(), *db);
  const std::string file = "BOX!\x01\x03\x01\x00"s;
  const host::SampleContent content(reinterpret_cast<const unsigned char *>(file.data()), static_cast<int32_t>(file.size()));
  EXPECT_EQ(engine.classify("x.bin", content), 0);
  EXPECT_EQ(engine.classify_every_entry("x.bin", content), 0);
  std::vector<int> every;
  engine.every_kind("x.bin", content, every);
  EXPECT_EQ(every, std::vector<int>{0});
}

}  // namespace
}  // namespace host_test
