// The compiled database's reader on arbitrary bytes, both as a whole file
// (header, checksum, blocks) and as the database block alone, so that the
// fuzzer reaches past the checksum: it must give a database or none, never
// read out of bounds, and a database it gives must be sound: parents are
// earlier entries, every description renders, and what it encodes to reads
// back into the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/compiled/compiled_codec.h"
#include "engine/compiled/compiled_file.h"
#include "engine/describe/byte_source.h"
#include "fuzz/fuzz_check.h"

using fuzz::require;

namespace {

void check(const host::Database &db) {
  for (std::size_t i = 0; i < db.entries().size(); ++i) {
    const host::DatabaseEntry &entry = db.entries()[i];
    require(entry.parent == host::no_parent || entry.parent < i, "a parent that is not an earlier entry");
    require(entry.description != nullptr, "an entry without a description");
    // Values read from a file of every byte, at offsets in and past it.
    unsigned char file[64];
    for (std::size_t b = 0; b < sizeof file; ++b) file[b] = static_cast<unsigned char>(b * 37);
    const host::SampleSource source(file, sizeof file, sizeof file);
    std::string text;
    entry.description->render(source, "ASCII text", text);
    entry.description->render_plain("ASCII text", text);
  }
  const std::string encoded = host::encode_database(db);
  const auto again = host::decode_database({reinterpret_cast<const unsigned char *>(encoded.data()), encoded.size()});
  require(again != nullptr, "a database whose own encoding reads as none");
  require(host::encode_database(*again) == encoded, "an encoding that does not read back into itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  if (const auto blocks = host::read_compiled_file(bytes)) {
    require(blocks->key.size() + blocks->sources.size() + blocks->database.size() <= size, "blocks past the file");
    if (const auto db = host::decode_database(blocks->database)) check(*db);
  }
  if (const auto db = host::decode_database(bytes)) check(*db);
  return 0;
}
