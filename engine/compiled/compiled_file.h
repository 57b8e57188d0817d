// A compiled database as bytes: a fixed header, then three blocks: the key
// it was made under (what the program, module and options were), the stamp
// of its sources (what the files were), and the database itself
// (compiled_codec.h). The header gives each block's length and a checksum
// over all three, which is checked before any block is looked at: a file cut
// short, or changed by anything but the writer, reads as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// Bumped whenever the layout of any block changes.
inline constexpr std::uint32_t compiled_format_version = 3;

struct CompiledBlocks {
  std::string_view key;
  std::string_view sources;
  std::span<const unsigned char> database;
};

// The whole file: header and blocks.
std::string write_compiled_file(std::string_view key, std::string_view sources, std::string_view database);

// Whether the checksum is worked out. A file read from disk always has it
// checked. The built-in database is part of the program's read-only image,
// mapped like its code and no more likely to change than it: summing its
// few hundred kilobytes at every start would check nothing the code itself
// is not trusted for. The header and the lengths are checked either way.
enum class ChecksumUse { checked, part_of_program };

// The blocks of a well-formed file made on a machine of this word size and
// byte order; none when the header, the lengths or the checksum are wrong.
std::optional<CompiledBlocks> read_compiled_file(std::span<const unsigned char> bytes,
                                                 ChecksumUse checksum = ChecksumUse::checked);

// A 64-bit checksum, quick over megabytes (four lanes of multiply and
// rotate), that catches changed and truncated files; no defence against a
// forger, which the private folder and the bounds-checked reader are.
std::uint64_t compiled_checksum(const unsigned char *data, std::size_t size);

}  // namespace host
