/*
 * Wraps an encoded database in a file image: a 56-byte header, then the key, the sources and the
 * database back to back. write_compiled_file builds the image and puts the checksum in last, once
 * the blocks it covers are in place. read_compiled_file checks the header, the lengths and, if
 * asked, the checksum, then returns views into the caller's bytes without copying. Comparing the
 * key and sources with the expected ones is left to its caller.
 */
#include "engine/compiled/compiled_file.h"

#include <bit>
#include <cstring>

namespace host {
namespace {

constexpr char magic[8] = {'F', 'N', 'S', 'C', 'D', 'B', '\r', '\n'};
// magic, version, word size, byte order, reserved, three lengths, checksum.
constexpr std::size_t header_size = 8 + 4 * 4 + 3 * 8 + 8;
// Written in the machine's own order: read back on another order it differs.
constexpr std::uint32_t order_mark = 0x01020304;

// Always reads little-endian, so the stored numbers and the checksum come out the same on either
// byte order.
std::uint64_t load64(const unsigned char *p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

void put64(std::string &out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xffU);
}
void put32(std::string &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xffU);
}
std::uint32_t get32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Spreads each input bit over the whole result; without it the last bytes added would hardly reach
// the low bits' neighbours.
std::uint64_t fmix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint64_t compiled_checksum(const unsigned char *data, std::size_t size) {
  constexpr std::uint64_t k1 = 0x9e3779b185ebca87ULL;
  constexpr std::uint64_t k2 = 0xc2b2ae3d27d4eb4fULL;
  // Four separate lanes take 8 bytes each per round. 70 bytes make two rounds of 32, and the last
  // 6 go in one at a time.
  std::uint64_t lane[4] = {k1, k2, ~k1, ~k2};
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32)
    for (int l = 0; l < 4; ++l)
      lane[l] = std::rotl(lane[l] ^ (load64(data + i + 8 * static_cast<std::size_t>(l)) * k2), 31) * k1;
  // Different rotations make the order of the lanes count, and mixing in the size tells apart
  // inputs that differ only in length.
  std::uint64_t h = lane[0] ^ std::rotl(lane[1], 17) ^ std::rotl(lane[2], 33) ^ std::rotl(lane[3], 47) ^ size;
  for (; i < size; ++i) h = (h ^ data[i]) * k1;
  return fmix(h);
}

std::string write_compiled_file(std::string_view key, std::string_view sources, std::string_view database) {
  std::string out;
  out.reserve(header_size + key.size() + sources.size() + database.size());
  out.append(magic, sizeof magic);
  put32(out, compiled_format_version);
  put32(out, static_cast<std::uint32_t>(sizeof(void *)));
  // Copied raw and not through put32, which would write the same bytes on every machine and so
  // hide the byte order.
  out.append(reinterpret_cast<const char *>(&order_mark), sizeof order_mark);
  put32(out, 0);
  put64(out, key.size());
  put64(out, sources.size());
  put64(out, database.size());
  put64(out, 0);  // the checksum, once the blocks are in
  out.append(key).append(sources).append(database);
  // Taken after the last append, since growing the string could move its bytes.
  const auto *bytes = reinterpret_cast<const unsigned char *>(out.data());
  const std::uint64_t sum = compiled_checksum(bytes + header_size, out.size() - header_size);
  std::string written;
  put64(written, sum);
  // Replaces 8 bytes with 8, at offset 48, so the blocks after the header stay where they are.
  out.replace(header_size - 8, 8, written);
  return out;
}

std::optional<CompiledBlocks> read_compiled_file(std::span<const unsigned char> bytes, ChecksumUse checksum) {
  if (bytes.size() < header_size || std::memcmp(bytes.data(), magic, sizeof magic) != 0) return std::nullopt;
  const unsigned char *p = bytes.data();
  std::uint32_t order = 0;
  // Read raw, as it was written: a mark from the other byte order arrives as 0x04030201 and is
  // refused.
  std::memcpy(&order, p + 16, sizeof order);
  if (get32(p + 8) != compiled_format_version || get32(p + 12) != sizeof(void *) || order != order_mark ||
      get32(p + 20) != 0)
    return std::nullopt;
  const std::uint64_t key = load64(p + 24), sources = load64(p + 32), database = load64(p + 40);
  // Cannot wrap, as the size was checked above. With room 100, a key of 30 and sources of 50, the
  // database must be exactly 20, so bytes left over at the end are refused too.
  const std::uint64_t room = bytes.size() - header_size;
  // Each length is checked against what is left before it is added, so no sum can wrap.
  if (key > room || sources > room - key || database != room - key - sources) return std::nullopt;
  if (checksum == ChecksumUse::checked && compiled_checksum(p + header_size, room) != load64(p + header_size - 8))
    return std::nullopt;
  const char *blocks = reinterpret_cast<const char *>(p + header_size);
  // The views borrow the caller's bytes, which must stay mapped or allocated for as long as the
  // blocks are used.
  return CompiledBlocks{std::string_view(blocks, key), std::string_view(blocks + key, sources),
                        bytes.subspan(header_size + key + sources)};
}

}  // namespace host
