// The engine's index: built once from the entries' attributes, it tells for
// a file which entries of a group of siblings could apply, so that match is
// never called for the others. What it reads of an entry is a promise about
// every file the entry applies to, and it reads only what it fully
// understands (anything else keeps the entry a candidate for every file):
//
//   - a name pattern's fixed ending: the tokens after its last '*' (bytes,
//     '?', bracket sets that no range can close early) say which bytes a
//     matching base name ends with, the last one choosing a bucket;
//   - a magic test without a range: the bytes its first byte may take at
//     its offset (a string's first byte; a byte's, under any operator, as
//     the module's test passes them; a number's most significant byte under
//     its mask, for '=' tests), choosing a bucket of that offset;
//   - a magic test over a range that begins with one byte: the entry is a
//     candidate when that byte occurs within the range (one memchr for all
//     the entries of that offset and byte).
//
// An entry with neither is in every file's candidates. match stays the only
// judge: a candidate is tried as before, and an entry left out is one that
// match would have turned away.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace host {

class Database;

// What a pattern promises about the end of a matching name: tail[0] holds the
// bytes the last one may be, tail[1] the one before, ... Empty when nothing.
struct NameKey {
  std::vector<std::bitset<256>> tail;
};

// What a magic test promises: the byte at offset is one of first; for a
// string test, the sample holds prefix (its first bytes, up to four) there.
struct MagicKey {
  bool known = false;
  std::uint32_t offset = 0;
  std::bitset<256> first;
  unsigned char prefix[4] = {};
  std::uint8_t prefix_length = 0;
};

// Read from the attribute texts as the module reads them; null for an
// absent attribute.
NameKey name_key(const char *pattern);
MagicKey magic_key(const char *offset, const char *type, const char *mask, const char *match);

// The groups of siblings the walk meets: the roots, then the children of
// each entry that has some, each in database order (additions take no part).
std::vector<std::vector<std::size_t>> sibling_groups(const Database &db);

class EngineIndex {
 public:
  // groups: the members of every group of siblings, each in database
  // order (the roots, and each entry's children); built: whether each
  // entry was built.
  EngineIndex(const Database &db, const std::vector<std::vector<std::size_t>> &groups, const std::vector<bool> &built,
              const std::vector<std::int32_t> &ranges);

  // Groups small enough are walked as they are: the index is for the ones
  // where trying every member costs more than looking them up, which a
  // group of four already does (asking the module costs a few hundred
  // instructions a member; the built-in database's ten roots, tried for
  // every file, were walked whole when twelve was the bound).
  static constexpr std::size_t smallest_indexed = 4;
  // The most bytes of a name's end the index compares.
  static constexpr std::size_t tail_depth = 4;

  // The walk's scratch: one bitmap region per indexed group, scratch_words()
  // in all, which the caller provides.
  struct Scratch {
    std::uint64_t *words = nullptr;
    std::string_view base;
    const unsigned char *sample = nullptr;
    std::int32_t length = 0;
  };
  std::size_t scratch_words() const { return total_words_; }

  // The first candidate of group g, with its candidates marked in the
  // scratch; no_entry when none.
  std::size_t first(std::size_t g, Scratch &scratch) const;
  // The candidate after member entry of its group (marked by first).
  std::size_t next(std::size_t entry, const Scratch &scratch) const;
  std::size_t group_of_children(std::size_t entry) const { return children_group_[entry]; }
  std::size_t roots() const { return 0; }

  static constexpr std::size_t no_entry = static_cast<std::size_t>(-1);

 private:
  friend struct CompiledCodec;  // writes and reads it with a compiled database
  EngineIndex() = default;
  // The groups' members, each member's place, and which groups are indexed
  // with their place in the scratch: what a compiled index is read into.
  void lay_out(const Database &db, const std::vector<std::vector<std::size_t>> &groups);

  struct Bucketed {
    std::vector<std::uint32_t> start;  // 257: positions of byte b are items[start[b] .. start[b + 1])
    std::vector<std::uint32_t> items;
  };
  struct OffsetBuckets {
    std::uint32_t offset;
    Bucketed buckets;
  };
  // Tests over a range that begin with one byte, by offset and byte: a
  // member is a candidate when the byte occurs within its range.
  struct RangedBucket {
    std::uint32_t offset;
    unsigned char byte;
    std::int32_t widest;                                      // the largest range among the members
    std::vector<std::pair<std::uint32_t, std::int32_t>> members;  // position and range
  };
  struct Group {
    std::vector<std::size_t> members;
    bool indexed = false;
    std::size_t word = 0;  // where its bitmap starts in the scratch
    std::vector<std::uint64_t> always;
    Bucketed names;  // by the name's last byte
    // By position, the bytes before the last, in one array for the group:
    // member p's are tail_sets[tail_start[p] .. tail_start[p + 1]).
    std::vector<std::uint32_t> tail_start;
    std::vector<std::bitset<256>> tail_sets;
    std::vector<OffsetBuckets> magic;
    std::vector<RangedBucket> ranged;
  };
  std::vector<Group> groups_;
  std::vector<std::size_t> group_of_;  // by entry
  std::vector<std::uint32_t> position_;  // by entry: its place in its group
  std::vector<std::size_t> children_group_;  // by entry
  std::size_t total_words_ = 0;
};

// The index, the keys of ranged tests and of additions, and how each entry
// is built, all worked out from the database alone, so that a compiled database can keep them: an
// entry the module refuses or the caller leaves out is in the index like any
// other, and fails when tried.
struct IndexParts {
  explicit IndexParts(EngineIndex made) : index(std::move(made)) {}
  EngineIndex index;
  // By entry, for one with a range, or an addition without one: the bytes
  // its magic test may find; null when nothing is known.
  const MagicKey *key(std::size_t entry) const { return key_of[entry] == no_key ? nullptr : &keys[key_of[entry]]; }
  static constexpr std::uint32_t no_key = UINT32_MAX;
  std::vector<std::uint32_t> key_of;  // by entry: its place in keys, or no_key
  std::vector<MagicKey> keys;         // only known keys
  // By entry: when an engine that builds entries when first needed builds
  // it: when first needed, at once (the module could refuse it for its
  // pattern or its size), or never (the module refuses its type).
  enum class Plan : std::uint8_t { when_needed, at_once, type_refused, last = type_refused };
  std::vector<Plan> plans;
};

std::shared_ptr<const IndexParts> make_index_parts(const Database &db);

}  // namespace host
