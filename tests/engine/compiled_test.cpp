// The compiled form of a database and its cache: a database reads back
// from its bytes into the same entries, giving the same answers; bytes cut
// short or changed read as no database; the cache gives a kept database back
// only under the same key and an unchanged stamp, refuses folders others
// could write to, and stays within its count of files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <variant>

#include "engine/compiled/compiled_cache.h"
#include "engine/compiled/compiled_codec.h"
#include "engine/compiled/compiled_file.h"
#include "engine/compiled/source_stamp.h"
#include "engine/database/database.h"
#include "engine/describe/byte_source.h"
#include "engine/engine.h"
#include "engine/host/module.h"

namespace {

namespace fs = std::filesystem;

// Loads the database at the path held by FNS_TYPES_TOML. A load error is recorded with
// ADD_FAILURE, which does not stop the test, so the caller has to check for null with ASSERT_NE
// before using the result.
std::unique_ptr<host::Database> types_database() {
  auto parsed = host::Database::load(FNS_TYPES_TOML);
  if (auto *error = std::get_if<host::DatabaseError>(&parsed)) {
    ADD_FAILURE() << error->message();
    return nullptr;
  }
  // std::get refers into the local variant, so the pointer is moved out of it: a unique_ptr cannot
  // be copied.
  return std::move(std::get<std::unique_ptr<host::Database>>(parsed));
}

// The span owns nothing and is good only while s lives. A temporary string passed inside the same
// expression, as in decode_database(bytes_of(encode_database(...))), lives until that whole
// expression ends, which covers the decoding call.
std::span<const unsigned char> bytes_of(const std::string &s) {
  return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

// Gives a path at which nothing exists: leftovers are removed and no folder is made. Tests that
// need the folder create it, while the first cache tests leave that to CompiledCache::open. The
// process id keeps test processes that run side by side out of each other's folders; within one
// process the names have to differ.
fs::path fresh_folder(const std::string &name) {
  const fs::path dir = fs::temp_directory_path() / ("fns-compiled-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

// A small database that has every part: a word table, values, a tree, an
// addition, text content, a describer, places.
const char *const small = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]

[words.kinds]
1 = "one"
default = "other"

[[entry]]
name = "thing"
kind = "thing data, kind {byte@4 =kinds}, size {long-le@8 %08x}, named {string(8)@12 %-4s}"
mime = "application/x-thing"
FNS_MAGIC_OFFSET = "0"
FNS_MAGIC_TYPE = "string"
FNS_MAGIC_MATCH = "THNG"
describer = "elf"

[[entry]]
name = "thing-new"
parent = "thing"
kind = "new thing"
FNS_MAGIC_OFFSET = "5"
FNS_MAGIC_TYPE = "byte"
FNS_MAGIC_MATCH = "2"

[[entry]]
name = "thing-flag"
parent = "thing"
adds = ", flagged {long-le@16 date}"
FNS_MAGIC_OFFSET = "6"
FNS_MAGIC_TYPE = "byte"
FNS_MAGIC_MATCH = "1"

[[entry]]
name = "notes"
kind = "notes, {text}"
content = "text"
range = 4
FNS_FILENAME = '*.notes'
)";

// Works as types_database does, but from the text above, so a test knows the exact entries and can
// afford to try changes at every byte. Null means the failure is already recorded.
std::unique_ptr<host::Database> small_database() {
  auto parsed = host::Database::parse(small, "small.toml");
  if (auto *error = std::get_if<host::DatabaseError>(&parsed)) {
    ADD_FAILURE() << error->message();
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<host::Database>>(parsed));
}

// Compares two databases member by member, with descriptions and attribute values compared by
// content, since each database has its own objects behind those pointers. A member added to
// DatabaseEntry needs a line here, or its loss in the compiled form goes unseen. The ASSERT lines
// return from this helper only; the calling test runs on.
void expect_same_entries(const host::Database &a, const host::Database &b) {
  // Fatal, because the loop below uses a's count to index b's entries.
  ASSERT_EQ(a.entries().size(), b.entries().size());
  EXPECT_EQ(a.source(), b.source());
  EXPECT_EQ(a.space().attribute_names(), b.space().attribute_names());
  for (std::size_t i = 0; i < a.entries().size(); ++i) {
    const host::DatabaseEntry &x = a.entries()[i], &y = b.entries()[i];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.mime, y.mime);
    EXPECT_EQ(x.line, y.line);
    EXPECT_EQ(x.parent, y.parent);
    EXPECT_EQ(x.depth, y.depth);
    EXPECT_EQ(x.gate, y.gate);
    EXPECT_EQ(x.has_children, y.has_children);
    EXPECT_EQ(x.adds, y.adds);
    EXPECT_EQ(x.has_additions, y.has_additions);
    EXPECT_EQ(x.content, y.content);
    EXPECT_EQ(x.effective_content, y.effective_content);
    EXPECT_EQ(x.describer, y.describer);
    EXPECT_EQ(x.effective_describer, y.effective_describer);
    EXPECT_EQ(x.range, y.range);
    EXPECT_EQ(x.kind_has_text, y.kind_has_text);
    EXPECT_EQ(x.entry->name, y.entry->name);
    EXPECT_EQ(x.entry->values, y.entry->values);
    // The same guard as for the entries: p runs to x's count and indexes y's places.
    ASSERT_EQ(x.places.size(), y.places.size());
    for (std::size_t p = 0; p < x.places.size(); ++p) {
      EXPECT_EQ(x.places[p].name, y.places[p].name);
      EXPECT_EQ(x.places[p].line, y.places[p].line);
      EXPECT_EQ(x.places[p].column, y.places[p].column);
    }
    // Every read and piece, so that a member the compiled form leaves out shows here.
    EXPECT_TRUE(*x.description == *y.description);
  }
}

// Encodes, decodes and encodes again. The member comparison finds what was read back wrongly; the
// byte comparison also covers what the helper does not look at, as far as the encoder writes it.
TEST(CompiledDatabase, TheTypesDatabaseReadsBackIntoTheSameEntries) {
  const auto db = types_database();
  ASSERT_NE(db, nullptr);
  const std::string encoded = host::encode_database(*db);
  const auto back = host::decode_database(bytes_of(encoded));
  ASSERT_NE(back, nullptr);
  expect_same_entries(*db, *back);
  // Nothing is lost or added on the way: encoding it again gives the same bytes.
  EXPECT_TRUE(host::encode_database(*back) == encoded);
}

TEST(CompiledDatabase, DescriptionsRenderAsTheParsedOnesDo) {
  const auto db = small_database();
  ASSERT_NE(db, nullptr);
  const auto back = host::decode_database(bytes_of(host::encode_database(*db)));
  ASSERT_NE(back, nullptr);
  expect_same_entries(*db, *back);
  // Laid out for the formats of "thing": the byte at 4 is 1, which the word table turns into
  // "one"; the bytes at 8 are 34 12 00 00, little-endian 0x1234; the eight bytes at 12 start with
  // "ab" and a zero. The long at 16 reads 16, for the date in "thing-flag".
  const unsigned char file[] = {'T', 'H', 'N', 'G', 1, 2, 1, 0, 0x34, 0x12, 0, 0, 'a', 'b', 0, 0, 0x10, 0, 0, 0};
  const host::SampleSource source(file, sizeof file, sizeof file);
  // Each description is rendered whether or not the bytes would match its entry, so "notes" is
  // covered too and takes "ASCII text" for its {text}.
  for (std::size_t i = 0; i < db->entries().size(); ++i) {
    std::string parsed, compiled;
    std::vector<host::ShownValue> parsed_values, compiled_values;
    // The return values of the two render calls are compared as well as the text and the list of
    // shown values they fill in.
    EXPECT_EQ(db->entries()[i].description->render(source, "ASCII text", parsed, &parsed_values),
              back->entries()[i].description->render(source, "ASCII text", compiled, &compiled_values));
    EXPECT_EQ(parsed, compiled);
    ASSERT_EQ(parsed_values.size(), compiled_values.size());
    for (std::size_t v = 0; v < parsed_values.size(); ++v) EXPECT_EQ(parsed_values[v].shown, compiled_values[v].shown);
  }
  // A fixed text, since two renderings that are wrong in the same way would still be equal. %08x
  // pads 0x1234 to "00001234", and %-4s pads "ab" to four characters, hence the two spaces at the
  // end.
  std::string first;
  back->entries()[0].description->render(source, "", first);
  EXPECT_EQ(first, "thing data, kind one, size 00001234, named ab  ");
}

// Runs two engines over the same module, one on the parsed database and one on the decoded one, so
// that a difference in their answers can come only from the compiled form.
TEST(CompiledDatabase, TheEngineGivesTheSameAnswers) {
  const auto db = types_database();
  ASSERT_NE(db, nullptr);
  const auto back = host::decode_database(bytes_of(host::encode_database(*db)));
  ASSERT_NE(back, nullptr);
  const host::Module module(FNS_MODULE_PATH);
  ASSERT_TRUE(module.loaded()) << module.error();
  const host::Engine parsed(module, *db), compiled(module, *back);
  EXPECT_EQ(parsed.refused(), compiled.refused());
  // Samples with zero bytes inside pass their length, because a std::string made from a bare
  // literal would end at the first zero: the PNG start is 29 bytes, an 8-byte signature and the
  // first 21 of the IHDR chunk. The literal "\x7f" stands apart from "ELF" because E is a hex
  // digit and would be taken into the escape.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x08\x08\x02\0\0\0", 29)},
      {"notes.txt", "plain words\n"},
      {"x.sh", "#!/bin/sh\necho hi\n"},
      {"blob", std::string("\x7f" "ELF\x02\x01\x01\0", 8)},
      {"empty", ""},
      {"data.bin", std::string("\x00\x01\x02\x03", 4)},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    const auto *sample = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    const int index = parsed.classify(name.c_str(), sample, length);
    EXPECT_EQ(compiled.classify(name.c_str(), sample, length), index);
    // A negative index means no entry was found. It must not reach describe, where the cast to
    // size_t would make it a huge index.
    if (index < 0) continue;
    const host::SampleContent content(sample, length);
    const host::SampleSource source(sample, bytes.size(), bytes.size());
    // One index serves both engines, which is sound because the check above found them agreeing
    // and both databases hold their entries in the same order.
    EXPECT_EQ(compiled.describe(static_cast<std::size_t>(index), name.c_str(), content, source),
              parsed.describe(static_cast<std::size_t>(index), name.c_str(), content, source));
  }
}

// Decodes the payload directly, without the file's checksum around it, so the decoder's own bounds
// have to notice the missing bytes.
TEST(CompiledDatabase, EveryShortenedPayloadIsRefused) {
  const auto db = small_database();
  ASSERT_NE(db, nullptr);
  const std::string encoded = host::encode_database(*db);
  // Starts at 0, so the empty payload is among those tried, and stops one short of the full size,
  // which would be valid.
  for (std::size_t n = 0; n < encoded.size(); ++n)
    EXPECT_EQ(host::decode_database(bytes_of(encoded).first(n)), nullptr) << "cut at " << n;
  // And one with bytes left over.
  EXPECT_EQ(host::decode_database(bytes_of(encoded + '\0')), nullptr);
}

TEST(CompiledDatabase, TwoEntriesOfOneNameAreRefused) {
  const auto db = small_database();
  ASSERT_NE(db, nullptr);
  const std::string encoded = host::encode_database(*db);
  // Shows that the unedited bytes are accepted, so the refusal further down is due to the edit.
  ASSERT_NE(host::decode_database(bytes_of(encoded)), nullptr);
  // The entry "notes" renamed "thing", the first entry's name: same length,
  // every bound still holds, only the names clash.
  const std::string notes = std::string("\x05\0\0\0", 4) + "notes";
  // A name is stored as a four-byte little-endian length and then its characters, so the search
  // looks for 05 00 00 00 followed by "notes". Including the length keeps it from stopping at the
  // same letters inside a longer string.
  const std::size_t at = encoded.rfind(notes);  // the last entry: after the descriptions
  ASSERT_NE(at, std::string::npos);
  std::string clashing = encoded;
  // Skips the four length bytes and replaces five characters with five, so the stored length and
  // all later positions stay right.
  clashing.replace(at + 4, 5, "thing");
  EXPECT_EQ(host::decode_database(bytes_of(clashing)), nullptr);
  // Renamed to a name no other entry has, it reads back.
  std::string renamed = encoded;
  // The counterpart of the clash: the same edit at the same place with a free name, which shows
  // that the clash alone caused the refusal.
  renamed.replace(at + 4, 5, "notez");
  EXPECT_NE(host::decode_database(bytes_of(renamed)), nullptr);
}

TEST(CompiledDatabase, ChangedPayloadBytesGiveNoDatabaseOrASoundOne) {
  // Without the file's checksum: whatever a byte becomes, the reader gives
  // no database or a sound one: it renders, and what it encodes to reads
  // back into itself.
  const auto db = small_database();
  // The work below grows with the payload's size, up to four decodings for each byte, which is why
  // it uses the small database.
  ASSERT_NE(db, nullptr);
  const std::string encoded = host::encode_database(*db);
  int refused = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    for (const int value : {0x00, 0x01, 0x7f, 0xff}) {
      std::string changed = encoded;
      // Skips a value the byte already has, as nothing would change. The cast matters where char
      // is signed: 0xff would read as -1 and never equal 255.
      if (static_cast<unsigned char>(changed[i]) == value) continue;
      changed[i] = static_cast<char>(value);
      const auto back = host::decode_database(bytes_of(changed));
      if (back == nullptr) {
        ++refused;
        continue;
      }
      // The decoded database is encoded anew and that result is the reference, not the changed
      // bytes: the reader may accept a form that the writer would not produce, but what the writer
      // makes must read back into itself.
      const std::string again = host::encode_database(*back);
      const auto twice = host::decode_database(bytes_of(again));
      ASSERT_NE(twice, nullptr) << "byte " << i;
      EXPECT_TRUE(host::encode_database(*twice) == again) << "byte " << i;
      // Seven bytes are given and the other 25 are zero, so a changed offset may fall inside the
      // sample or beyond it.
      const unsigned char file[32] = {'T', 'H', 'N', 'G', 1, 2, 1};
      const host::SampleSource source(file, sizeof file, sizeof file);
      // The text is not checked, since a changed byte may rightly change it; what matters is that
      // render comes back for whatever the decoder let through.
      for (const auto &entry : back->entries()) {
        std::string text;
        entry.description->render(source, "text", text);
      }
    }
  }
  // Without this the test would also pass if the decoder accepted all the changes.
  EXPECT_GT(refused, 0);
}

// Checks the file around the payload: a key, a sources stamp and the database bytes, taken here as
// plain text because this layer does not look inside them.
TEST(CompiledFile, TheChecksumAndLengthsGuardEveryBlock) {
  const std::string file = host::write_compiled_file("the key", "the sources", "the database");
  const auto blocks = host::read_compiled_file(bytes_of(file));
  ASSERT_TRUE(blocks.has_value());
  EXPECT_EQ(blocks->key, "the key");
  EXPECT_EQ(blocks->sources, "the sources");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(blocks->database.data()), blocks->database.size()), "the database");
  // Covers each shorter length from the empty file up to one byte missing.
  for (std::size_t n = 0; n < file.size(); ++n)
    EXPECT_FALSE(host::read_compiled_file(bytes_of(file).first(n)).has_value()) << "cut at " << n;
  for (std::size_t i = 0; i < file.size(); ++i) {
    std::string changed = file;
    // Flipping one bit always gives a different byte, so unlike setting a fixed value no position
    // is left unchanged. The loop runs over the header, the lengths, the checksum and the blocks
    // alike.
    changed[i] = static_cast<char>(changed[i] ^ 0x10);
    EXPECT_FALSE(host::read_compiled_file(bytes_of(changed)).has_value()) << "byte " << i;
  }
}

// The program's own copy skips the sum alone: a header or length that is
// wrong is still refused, and only a changed block reads back.
TEST(CompiledFile, PartOfTheProgramStillChecksHeaderAndLengths) {
  const std::string file = host::write_compiled_file("the key", "the sources", "the database");
  // With this value read_compiled_file does not compare the checksum. The two loops below show
  // which checks remain.
  constexpr auto part = host::ChecksumUse::part_of_program;
  for (std::size_t n = 0; n < file.size(); ++n)
    EXPECT_FALSE(host::read_compiled_file(bytes_of(file).first(n), part).has_value()) << "cut at " << n;
  // The three blocks are the last thing in the file, 7 + 11 + 12 = 30 bytes here, so they start 30
  // bytes before its end. The literal must stay the three arguments above joined together.
  const std::size_t blocks_start = file.size() - std::string_view("the keythe sourcesthe database").size();
  for (std::size_t i = 0; i < file.size(); ++i) {
    std::string changed = file;
    changed[i] = static_cast<char>(changed[i] ^ 0x10);
    // The checksum takes the eight bytes just before the blocks. A change there goes unnoticed in
    // this mode, as the sum is not compared.
    const bool in_checksum = i >= blocks_start - 8 && i < blocks_start;
    const bool read = host::read_compiled_file(bytes_of(changed), part).has_value();
    // Works in both directions: a changed byte from the checksum on must still read, and one
    // before it must not. A field added to the header is covered without a change here, as long as
    // the checksum stays last.
    EXPECT_EQ(read, i >= blocks_start || in_checksum) << "byte " << i;
  }
}

TEST(SourceStamp, ChangesWithTheFileAndTheListing) {
  const fs::path dir = fresh_folder("stamp");
  fs::create_directories(dir);
  const std::string file = (dir / "a.toml").string();
  std::ofstream(file) << "one";
  // Builds a new stamp from the disk at each call, adding the folder and then the file, so two
  // results differ only if the listing passed in or the file has changed.
  const auto stamp = [&](const std::vector<std::string> &names) {
    host::SourceStamp s;
    s.add_folder(dir.string(), names);
    s.add_file(file);
    return s.bytes();
  };
  const std::string before = stamp({"a.toml"});
  EXPECT_EQ(stamp({"a.toml"}), before);
  // The listing alone makes the difference: b.toml is only a name in the list and no such file
  // exists.
  EXPECT_NE(stamp({"a.toml", "b.toml"}), before);
  // Same size, same second: the nanoseconds and the change time tell.
  struct stat st {};
  // The times are read before the rewrite, so that they can be put back after it.
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  std::ofstream(file) << "two";
  // Puts back the old access and modification times down to the nanosecond. Both texts are three
  // bytes long and the file is rewritten in place, so the change time is what is left to differ;
  // utimensat cannot set it, and moves it forward itself.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_NE(stamp({"a.toml"}), before);
  fs::remove(file);
  EXPECT_NE(stamp({"a.toml"}), before);
  // A missing file stands for its absence; a FIFO for nothing.
  host::SourceStamp missing;
  missing.add_file(file);
  EXPECT_TRUE(missing.stands_for_content());
  // Made at the path the removed file had. A FIFO's bytes come from whoever writes to it, so its
  // size and times say nothing about them.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  host::SourceStamp fifo;
  fifo.add_file(file);
  EXPECT_FALSE(fifo.stands_for_content());
  fs::remove_all(dir);
}

TEST(CompiledCache, GivesBackWhatItKeptOnlyUnderTheSameKeyAndSources) {
  const fs::path dir = fresh_folder("cache");
  const auto db = small_database();
  ASSERT_NE(db, nullptr);
  // The folder does not exist yet: open has to make it.
  auto cache = host::CompiledCache::open(dir.string());
  ASSERT_NE(cache, nullptr);
  // Only the owner may read, write or enter the new folder. The mask leaves the permission bits
  // and drops whatever else the status holds.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(cache->load("key", "sources"), nullptr);
  ASSERT_TRUE(cache->store("key", "sources", *db));
  const auto back = cache->load("key", "sources");
  ASSERT_NE(back, nullptr);
  expect_same_entries(*db, *back);
  // The key stays and only the stamp differs, so the kept entry must be turned down for its
  // sources.
  EXPECT_EQ(cache->load("key", "other sources"), nullptr);
  EXPECT_EQ(cache->load("other key", "sources"), nullptr);
  // Written whole and renamed: only the entry is left.
  std::vector<std::string> names;
  // Lists the whole folder, so a temporary file left behind by store would show up as a second
  // name.
  for (const auto &item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{host::CompiledCache::file_name("key")});
  fs::remove_all(dir);
}

TEST(CompiledCache, ADamagedFileIsIgnoredAndReplaced) {
  const fs::path dir = fresh_folder("damaged");
  const auto db = small_database();
  ASSERT_NE(db, nullptr);
  auto cache = host::CompiledCache::open(dir.string());
  ASSERT_NE(cache, nullptr);
  const fs::path file = dir / host::CompiledCache::file_name("key");
  // Four ways to spoil the kept file: cut to half, emptied, one byte overwritten near the end with
  // the size unchanged, and replaced by a link to a file that is no compiled database. They
  // capture by reference and run later, when store has written the file.
  const std::vector<std::function<void()>> damages = {
      [&] { fs::resize_file(file, fs::file_size(file) / 2); },
      [&] { fs::resize_file(file, 0); },
      [&] {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(file) - 3));
        f.put('\x55');
      },
      [&] {
        fs::remove(file);
        fs::create_symlink("/etc/passwd", file);
      },
  };
  // Each round stores a good file, spoils it, expects load to give nothing, then stores over the
  // damage and expects it to load. The second store has to succeed with the damaged file or the
  // link still in place.
  for (std::size_t d = 0; d < damages.size(); ++d) {
    SCOPED_TRACE(d);
    ASSERT_TRUE(cache->store("key", "sources", *db));
    damages[d]();
    EXPECT_EQ(cache->load("key", "sources"), nullptr);
    ASSERT_TRUE(cache->store("key", "sources", *db));
    EXPECT_NE(cache->load("key", "sources"), nullptr);
  }
  fs::remove_all(dir);
}

TEST(CompiledCache, RefusesAFolderOthersCouldWriteTo) {
  const fs::path dir = fresh_folder("open");
  fs::create_directories(dir);
  // The first mode adds only group write, the second gives others full rights: either one is
  // enough for a refusal.
  for (const auto mode : {fs::perms::owner_all | fs::perms::group_write, fs::perms::owner_all | fs::perms::others_all}) {
    // Set explicitly, because the mode given by create_directories depends on the umask of the
    // process.
    fs::permissions(dir, mode);
    EXPECT_EQ(host::CompiledCache::open(dir.string()), nullptr);
  }
  // Read by others, written by none: kept.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_NE(host::CompiledCache::open(dir.string()), nullptr);
  // A link to a folder is not followed.
  const fs::path link = fresh_folder("link");
  // The target is the folder that was just accepted, so a refusal here can only be for the link.
  fs::create_directory_symlink(dir, link);
  EXPECT_EQ(host::CompiledCache::open(link.string()), nullptr);
  // Nor is a file a folder, nor a folder that cannot be made.
  std::ofstream((dir / "file").string()) << "x";
  EXPECT_EQ(host::CompiledCache::open((dir / "file").string()), nullptr);
  // No folder can be made under /proc/self, so open fails at creating it rather than at a check of
  // its mode.
  EXPECT_EQ(host::CompiledCache::open("/proc/self/fns-classify"), nullptr);
  EXPECT_EQ(host::CompiledCache::open(""), nullptr);
  // Removes the link itself and not the folder it points to, which goes next.
  fs::remove(link);
  fs::remove_all(dir);
}

TEST(CompiledCache, KeepsAtMostItsCountOfFilesTheNewest) {
  const fs::path dir = fresh_folder("evict");
  const auto db = small_database();
  ASSERT_NE(db, nullptr);
  // The second argument is the most files the cache may keep.
  auto cache = host::CompiledCache::open(dir.string(), 3);
  ASSERT_NE(cache, nullptr);
  // Six stores into room for three. A file just stored has the current time and so is the newest;
  // only afterwards is it set back to second 1000 + k. Storing "key 3" finds the files at 1000,
  // 1001 and 1002, so "key 0" has to go, and at the end keys 3, 4 and 5 remain.
  for (int k = 0; k < 6; ++k) {
    const std::string key = "key " + std::to_string(k);
    ASSERT_TRUE(cache->store(key, "", *db));
    // Distinct times, oldest first, whatever the clock's grain.
    const fs::path file = dir / host::CompiledCache::file_name(key);
    const timespec times[2] = {{1000 + k, 0}, {1000 + k, 0}};
    // Also shows that the file just stored was not itself evicted, since setting times on a
    // missing file fails.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  std::size_t count = 0;
  for ([[maybe_unused]] const auto &item : fs::directory_iterator(dir)) ++count;
  EXPECT_EQ(count, 3u);
  // The last one stored was kept; evicted ones read as absent.
  EXPECT_NE(cache->load("key 5", ""), nullptr);
  EXPECT_EQ(cache->load("key 0", ""), nullptr);
  fs::remove_all(dir);
}

TEST(CompiledCache, TheFolderComesFromTheChoiceThenXdgThenHome) {
  // The chosen folder is taken as it stands, while the program's name is added under the XDG
  // folder, and .cache and the name under home. An empty choice counts as none, a relative XDG
  // path is passed over, and a home of "/" gives no doubled slash. With nothing to go on the
  // result is empty, which CompiledCache::open refuses.
  const std::vector<std::tuple<const char *, const char *, const char *, std::string>> cases = {
      {"/chosen", "/xdg", "/home/u", "/chosen"},
      {"", "/xdg", "/home/u", "/xdg/fns-classify"},
      {nullptr, "relative", "/home/u", "/home/u/.cache/fns-classify"},
      {nullptr, nullptr, "/home/u", "/home/u/.cache/fns-classify"},
      {nullptr, nullptr, "/", "/.cache/fns-classify"},
      {nullptr, nullptr, nullptr, ""},
      {nullptr, nullptr, "", ""},
  };
  for (const auto &[chosen, xdg, home, expected] : cases)
    EXPECT_EQ(host::cache_folder(chosen, xdg, home, "fns-classify"), expected);
}

TEST(CompiledDatabase, EntriesOfOneKindShareTheirDescriptionWhenReadBack) {
  // The first two entries differ in name and pattern but have the same kind text; the third
  // differs from them by one letter in its kind.
  const std::string toml = std::string(R"(attributes = ["FNS_FILENAME"]

[[entry]]
name = "html"
kind = "HTML document, {text}"
content = "text"
FNS_FILENAME = '*.html'

[[entry]]
name = "htm"
kind = "HTML document, {text}"
content = "text"
FNS_FILENAME = '*.htm'

[[entry]]
name = "other"
kind = "HTML documents, {text}"
content = "text"
FNS_FILENAME = '*.shtml'
)");
  // The message after the failed check is built only on failure, when the variant does hold an
  // error; on success std::get would throw.
  auto parsed = host::Database::parse(toml, "kinds.toml");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(parsed))
      << std::get<host::DatabaseError>(parsed).message();
  const auto &db = std::get<std::unique_ptr<host::Database>>(parsed);
  const std::string encoded = host::encode_database(*db);
  const auto back = host::decode_database(bytes_of(encoded));
  ASSERT_NE(back, nullptr);
  expect_same_entries(*db, *back);
  // Compares the pointers, not what they point to: one description object must serve both entries.
  EXPECT_EQ(back->entries()[0].description, back->entries()[1].description);
  EXPECT_NE(back->entries()[0].description, back->entries()[2].description);
  EXPECT_TRUE(host::encode_database(*back) == encoded);
}

// Fourteen kinds side by side, so that the engine indexes them: by name
// endings, by first bytes at two offsets, by a byte within a range, and an
// addition keyed by its first byte.
std::string indexed_toml() {
  // The order of the entries matters, as the test below expects answers by index: named0 to named5
  // are 0 to 5, magic0 to magic4 are 6 to 10, "ranged" is 11, "word" 12, "flag" 13 and "last" 14.
  std::string text = "attributes = [\"FNS_FILENAME\", \"FNS_MAGIC_OFFSET\", \"FNS_MAGIC_TYPE\", "
                     "\"FNS_MAGIC_MASK\", \"FNS_MAGIC_MATCH\"]\n";
  for (int i = 0; i < 6; ++i)
    text += "\n[[entry]]\nname = \"named" + std::to_string(i) + "\"\nFNS_FILENAME = '*.e" + std::to_string(i) + "'\n";
  // i % 2 * 2 alternates the offset: magic0, magic2 and magic4 look at offset 0, magic1 and magic3
  // at offset 2.
  for (int i = 0; i < 5; ++i)
    text += "\n[[entry]]\nname = \"magic" + std::to_string(i) + "\"\nFNS_MAGIC_OFFSET = '" + std::to_string(i % 2 * 2) +
            "'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'M" + std::to_string(i) + "'\n";
  text += "\n[[entry]]\nname = \"ranged\"\nrange = 8\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\n"
          "FNS_MAGIC_MATCH = 'QZ'\n";
  text += "\n[[entry]]\nname = \"word\"\nFNS_MAGIC_OFFSET = '1'\nFNS_MAGIC_TYPE = 'short'\nFNS_MAGIC_MATCH = '0x4142'\n";
  text += "\n[[entry]]\nname = \"flag\"\nparent = \"word\"\nadds = \", flagged\"\nFNS_MAGIC_OFFSET = '3'\n"
          "FNS_MAGIC_TYPE = 'byte'\nFNS_MAGIC_MATCH = '7'\n";
  // A pattern with a bracket set, unlike the six plain endings above, placed last so that it is
  // reached after all the others.
  text += "\n[[entry]]\nname = \"last\"\nFNS_FILENAME = '*.[ab]z'\n";
  return text;
}

TEST(CompiledDatabase, AChangedIndexGivesNoDatabaseOrOneTheEngineWalksSafely) {
  auto parsed = host::Database::parse(indexed_toml(), "indexed.toml");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::Database>>(parsed))
      << std::get<host::DatabaseError>(parsed).message();
  const auto &db = std::get<std::unique_ptr<host::Database>>(parsed);
  const std::string encoded = host::encode_database(*db);
  const auto back = host::decode_database(bytes_of(encoded));
  ASSERT_NE(back, nullptr);
  // The compiled form carries the index; the parsed database does not.
  EXPECT_EQ(db->index_parts(), nullptr);
  EXPECT_NE(back->index_parts(), nullptr);
  const host::Module module(FNS_MODULE_PATH);
  ASSERT_TRUE(module.loaded()) << module.error();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.e3", "xx"}, {"b", "M0zz"}, {"c", "zzM1"}, {"d", "...QZ.."}, {"e", "zAB\7"}, {"f.bz", ""}, {"g", "QZ"},
  };
  // Classifies all the files with a new engine on d and describes those that are found. The index
  // is pushed before the negative check, so the result has one number for each file.
  const auto answers = [&](const host::Database &d) {
    const host::Engine engine(module, const_cast<host::Database &>(d));
    std::vector<int> found;
    for (const auto &[name, bytes] : files) {
      const auto *sample = reinterpret_cast<const unsigned char *>(bytes.data());
      const auto length = static_cast<std::int32_t>(bytes.size());
      const int index = engine.classify(name.c_str(), sample, length);
      found.push_back(index);
      if (index < 0) continue;
      const host::SampleContent content(sample, length);
      const host::SampleSource source(sample, bytes.size(), bytes.size());
      (void)engine.describe(static_cast<std::size_t>(index), name.c_str(), content, source);
    }
    return found;
  };
  // "a.e3" ends as named3 asks; "M0zz" has M0 at offset 0 and "zzM1" has M1 at offset 2, giving 6
  // and 7; "...QZ.." has QZ at offset 3, within the range of 8, giving 11. "zAB\7" is "word" at
  // 12, not 13, since "flag" only adds to its parent's description. "f.bz" fits the bracket set,
  // and "QZ" matches at offset 0.
  const std::vector<int> expected = {3, 6, 7, 11, 12, 14, 11};
  EXPECT_EQ(answers(*db), expected);
  EXPECT_EQ(answers(*back), expected);
  // Whatever a byte becomes, the reader gives no database or one whose
  // index the engine walks without leaving its groups (the sanitizer
  // builds check every read and mark).
  int refused = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i)
    for (const int value : {0x00, 0x01, 0x0c, 0xff}) {
      std::string changed = encoded;
      if (static_cast<unsigned char>(changed[i]) == value) continue;
      changed[i] = static_cast<char>(value);
      const auto damaged = host::decode_database(bytes_of(changed));
      if (damaged == nullptr) {
        ++refused;
        continue;
      }
      // The answers may differ from the expected ones, as a changed byte can alter a pattern or a
      // name. Getting here means that classify and describe came back for all the files.
      EXPECT_EQ(answers(*damaged).size(), files.size());
    }
  EXPECT_GT(refused, 0);
}

}  // namespace
