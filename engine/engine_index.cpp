/*
 * Reads each entry's name pattern and magic test down to sets of bytes, files the members of each
 * large enough sibling group under those bytes, and finds a file's candidates by looking up the
 * bytes the file really has. The constructor gives a member one place at most: by name ending, by
 * offset and byte, by ranged byte, or in the always bitmap. For an indexed group, first writes the
 * candidates into the caller's scratch and next reads them there, so first must run for that group
 * and file before next. An extra candidate costs a trial, while a missing one loses a match, so
 * whatever is in doubt stays a candidate.
 */
#include "engine/engine_index.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/database/database.h"
#include "engine/entry_build.h"
#include "engine/entry_tests.h"
#include "module/entry/magic_check.h"
#include "module/entry/magic_syntax.h"
#include "module/pattern/name_filter.h"

namespace host {
namespace {

constexpr std::size_t byte_count = 256;
// The most first bytes a magic test may allow and still be bucketed.
constexpr std::size_t tail_depth = EngineIndex::tail_depth;
constexpr std::size_t bucket_spread = 16;
// How many members of a group may be bucketed by more first bytes than
// that (a gate such as "a byte from '0' on"): each is listed under every
// byte it allows.
constexpr std::size_t wide_keys = 8;

// Position 70 becomes bit 6 of word 1. Lower positions take lower bits, which lets first and next
// find the earliest member by counting trailing zeros.
void add(std::vector<std::uint64_t> &bits, std::size_t position) {
  bits[position / 64] |= std::uint64_t{1} << (position % 64);
}

}  // namespace

NameKey name_key(const char *pattern) {
  NameKey key;
  if (pattern == nullptr) return key;
  std::uint32_t sets[tail_depth][8];
  const std::uint32_t kept =
      fns::fixed_tail_sets(reinterpret_cast<const unsigned char *>(pattern), sets, static_cast<std::uint32_t>(tail_depth));
  for (std::uint32_t k = 0; k < kept; ++k) {
    // Word by word: every start builds thousands of these (shared-mime-info).
    std::bitset<byte_count> token;
    // Runs from the highest word down because each shift moves the earlier words up by 32 bits:
    // sets[k][0] ends as bits 0 to 31, and 'a' (97) is bit 1 of word 3.
    for (std::size_t w = 8; w-- > 0;) token = token << 32 | std::bitset<byte_count>(sets[k][w]);
    key.tail.push_back(token);
  }
  return key;
}

// known is set at the very end, so each early return hands back a key that promises nothing and
// must not be used to leave an entry out.
MagicKey magic_key(const char *offset, const char *type, const char *mask, const char *match) {
  MagicKey key;
  // Every text is read by the module's own code, so the key promises exactly
  // what the module's test will find.
  const EntryTests test = read_magic_test(offset, type, mask, match);
  if (test.magic == EntryTests::Magic::none || test.refused) return key;
  // The check also guards the cast to unsigned at the end, where -1 would become 4294967295.
  if (test.offset < 0) return key;  // never passes: left to match
  if (test.magic == EntryTests::Magic::string) {
    for (; key.prefix_length < sizeof key.prefix && key.prefix_length < test.text.size(); ++key.prefix_length)
      key.prefix[key.prefix_length] = static_cast<unsigned char>(test.text[key.prefix_length]);
    // An empty text passes on any sample.
    if (key.prefix_length == 0) return key;
    key.first.set(key.prefix[0]);
  } else if (test.magic == EntryTests::Magic::byte) {
    // A byte's test, whatever its operator and mask, passes on the bytes
    // the module's own test passes on, each tried alone.
    fns::match_record record{};
    // The sample tried is one byte long, so the test is asked at offset 0; the entry's own offset
    // goes into the key at the end.
    record.offset = 0;
    record.type = fns::magic_byte;
    record.mask = test.mask;
    record.value.number = test.value;
    record.op = static_cast<fns::magic_operator>(test.op);
    for (unsigned b = 0; b < byte_count; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      if (fns::magic_test_passes(record, &byte, 1)) key.first.set(b);
    }
    // One that every byte passes says nothing; one that none passes is left to match.
    if (key.first.all() || key.first.none()) return MagicKey{};
  } else {
    const unsigned width = test.magic == EntryTests::Magic::shorts ? 2 : 4;
    // Only '=' tests promise a value.
    if (test.op != fns::op_equal) return key;
    const std::uint32_t value = test.value;
    // At width 4 the shift would be by all 32 bits, which is undefined for a 32-bit number, so
    // that mask is written out; width 2 gives 0xffff.
    const std::uint32_t full = width == 4 ? 0xffffffffU : (1U << (8 * width)) - 1;
    // A mask of zero counts as no mask.
    const std::uint32_t m = test.mask == 0 ? 0xffffffffU : test.mask;
    // A value the masked number can never take: left to match.
    if ((value & ~(m & full)) != 0) return key;
    // The number's most significant byte comes first in the sample, so it chooses the bucket. For
    // a short with mask 0xf0ff and value 0x1034, top_mask is 0xf0 and top_value 0x10, and the
    // bytes 0x10 to 0x1f go into first.
    const unsigned shift = 8 * (width - 1);
    const unsigned top_mask = (m >> shift) & 0xffU, top_value = (value >> shift) & 0xffU;
    // With the top byte masked out, as by 0x00ff on a short, any first byte could pass and a
    // bucket would tell nothing.
    if (top_mask == 0) return key;
    for (unsigned b = 0; b < byte_count; ++b)
      if ((b & top_mask) == top_value) key.first.set(b);
  }
  key.known = true;
  key.offset = static_cast<std::uint32_t>(test.offset);
  return key;
}

namespace {

// Positions by byte, laid out flat: items[start[b] .. start[b + 1]) are
// the positions whose set holds b, in order.
void fill(std::vector<std::uint32_t> &start, std::vector<std::uint32_t> &items,
          const std::vector<std::pair<std::uint32_t, const std::bitset<byte_count> *>> &keyed) {
  // Only the set bits are visited (GCC's and Clang's bitset walk): most sets hold a byte or two.
  start.assign(byte_count + 1, 0);
  // A counting sort: the count for b goes one slot up, so that the running sum below turns it into
  // the end of b's span and the start of the next. With position 0 holding {a} and position 2
  // holding {a, b}, a's span is [0, 2), b's is [2, 3), and items is 0, 2, 2.
  for (const auto &[p, bytes] : keyed)
    for (std::size_t b = bytes->_Find_first(); b < byte_count; b = bytes->_Find_next(b)) ++start[b + 1];
  for (std::size_t b = 0; b < byte_count; ++b) start[b + 1] += start[b];
  items.assign(start[byte_count], 0);
  // A copy of the starts serves as write cursors, since start itself must stay as it is for
  // lookups.
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (const auto &[p, bytes] : keyed)
    for (std::size_t b = bytes->_Find_first(); b < byte_count; b = bytes->_Find_next(b)) items[next[b]++] = p;
}

}  // namespace

// For entries 0 (root), 1 (child of 0), 2 (root) and 3 (child of 2) the groups are {0, 2}, {1} and
// {3}. An entry whose children are all additions gets no group.
std::vector<std::vector<std::size_t>> sibling_groups(const Database &db) {
  const auto &entries = db.entries();
  std::vector<bool> parent(entries.size(), false);
  for (const DatabaseEntry &e : entries)
    if (!e.adds && e.parent != no_parent) parent[e.parent] = true;
  // The roots first, then one group for each parent, in database order.
  std::vector<std::size_t> group(entries.size(), no_parent);
  // Group 0 is kept for the roots and exists even when it is empty; EngineIndex::roots relies on
  // that number.
  std::size_t groups = 1;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (parent[i]) group[i] = groups++;
  std::vector<std::vector<std::size_t>> members(groups);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].adds) members[entries[i].parent == no_parent ? 0 : group[entries[i].parent]].push_back(i);
  return members;
}

// Additions are in no group and keep no_entry in group_of_, so next must not be called with one.
void EngineIndex::lay_out(const Database &db, const std::vector<std::vector<std::size_t>> &groups) {
  const auto &entries = db.entries();
  group_of_.assign(entries.size(), no_entry);
  position_.assign(entries.size(), 0);
  children_group_.assign(entries.size(), no_entry);
  groups_.resize(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    Group &group = groups_[g];
    group.members = groups[g];
    for (std::size_t p = 0; p < group.members.size(); ++p) {
      group_of_[group.members[p]] = g;
      position_[group.members[p]] = static_cast<std::uint32_t>(p);
      const std::size_t parent = entries[group.members[p]].parent;
      if (parent != no_parent) children_group_[parent] = g;
    }
    // A small group takes no scratch words; first and next step through its members without a
    // bitmap.
    if (group.members.size() < smallest_indexed) continue;
    group.indexed = true;
    group.word = total_words_;
    // Rounds up to whole words, so 70 members take 2, and the regions of different groups never
    // overlap.
    total_words_ += (group.members.size() + 63) / 64;
  }
}

EngineIndex::EngineIndex(const Database &db, const std::vector<std::vector<std::size_t>> &groups,
                         const std::vector<bool> &built, const std::vector<std::int32_t> &ranges) {
  lay_out(db, groups);
  const auto &entries = db.entries();
  const Namespace &space = db.space();
  const std::int32_t filename = space.attribute_id("FNS_FILENAME");
  const std::int32_t offset = space.attribute_id("FNS_MAGIC_OFFSET");
  const std::int32_t type = space.attribute_id("FNS_MAGIC_TYPE");
  const std::int32_t mask = space.attribute_id("FNS_MAGIC_MASK");
  const std::int32_t match = space.attribute_id("FNS_MAGIC_MATCH");
  for (Group &group : groups_) {
    if (!group.indexed) continue;
    // Sized even if no member lands here, because first and next take the group's word count from
    // it.
    group.always.assign((group.members.size() + 63) / 64, 0);

    // By position. An empty tail or an unknown key means the member is not filed that way, and the
    // vectors keep their size from here on because keyed holds pointers into them.
    std::vector<NameKey> names(group.members.size());
    std::vector<MagicKey> magic(group.members.size());
    std::size_t wide_left = wide_keys;
    for (std::size_t p = 0; p < group.members.size(); ++p) {
      const std::size_t i = group.members[p];
      // An entry the module refused never applies: it is in no bucket.
      if (!built[i]) continue;
      const Entry &entry = *entries[i].entry;
      names[p] = name_key(space.attribute(entry, filename));
      // A last byte with more than 64 choices narrows too little, so the magic test is tried
      // instead.
      if (!names[p].tail.empty() && names[p].tail[0].count() <= byte_count / 4) continue;
      // Without this the loop that gathers keyed would file the member by name as well.
      names[p].tail.clear();
      const MagicKey key = magic_key(space.attribute(entry, offset), space.attribute(entry, type),
                                     space.attribute(entry, mask), space.attribute(entry, match));
      if (ranges[i] == 0 && key.known && (key.first.count() <= bucket_spread || wide_left > 0)) {
        // Only wide sets draw on the allowance, which is per group; once it is spent, a further
        // wide one goes into always.
        if (key.first.count() > bucket_spread) --wide_left;
        magic[p] = key;
        continue;
      }
      // memchr looks for a single byte, so a ranged test that allows several first bytes goes into
      // always.
      if (ranges[i] > 0 && key.known && key.first.count() == 1) {
        unsigned char byte = 0;
        for (unsigned b = 0; b < byte_count; ++b)
          if (key.first.test(b)) byte = static_cast<unsigned char>(b);
        auto bucket = std::find_if(group.ranged.begin(), group.ranged.end(), [&](const RangedBucket &r) {
          return r.offset == key.offset && r.byte == byte;
        });
        if (bucket == group.ranged.end()) {
          group.ranged.push_back(RangedBucket{key.offset, byte, 0, {}});
          bucket = group.ranged.end() - 1;
        }
        // One search per bucket must reach as far as its most generous member.
        bucket->widest = std::max(bucket->widest, ranges[i]);
        bucket->members.emplace_back(static_cast<std::uint32_t>(p), ranges[i]);
        continue;
      }
      add(group.always, p);
    }
    std::vector<std::pair<std::uint32_t, const std::bitset<byte_count> *>> keyed;
    for (std::size_t p = 0; p < names.size(); ++p)
      if (!names[p].tail.empty()) keyed.emplace_back(static_cast<std::uint32_t>(p), &names[p].tail[0]);
    fill(group.names.start, group.names.items, keyed);
    // Holds one more element than there are members, so that p + 1 is valid for the last; a member
    // without a name key gets an empty span.
    group.tail_start.assign(1, 0);
    for (const NameKey &name : names) {
      // tail[0] is left out because the bucket has already tested it: for an ending ".gz", 'z'
      // picks the bucket and 'g' and '.' are stored here.
      if (name.tail.size() > 1) group.tail_sets.insert(group.tail_sets.end(), name.tail.begin() + 1, name.tail.end());
      group.tail_start.push_back(static_cast<std::uint32_t>(group.tail_sets.size()));
    }
    std::vector<std::uint32_t> offsets;
    for (const MagicKey &key : magic)
      if (key.known) offsets.push_back(key.offset);
    // The ascending order lets first stop at the first offset past the end of the sample.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (const std::uint32_t at : offsets) {
      OffsetBuckets buckets{at, {}};
      keyed.clear();
      for (std::size_t p = 0; p < magic.size(); ++p)
        if (magic[p].known && magic[p].offset == at) keyed.emplace_back(static_cast<std::uint32_t>(p), &magic[p].first);
      fill(buckets.buckets.start, buckets.buckets.items, keyed);
      group.magic.push_back(std::move(buckets));
    }
  }
}

std::size_t EngineIndex::first(std::size_t g, Scratch &scratch) const {
  const Group &group = groups_[g];
  if (group.members.empty()) return no_entry;
  if (!group.indexed) return group.members[0];
  std::uint64_t *bits = scratch.words + group.word;
  // Overwrites the group's whole region, so marks from an earlier file need no clearing.
  std::memcpy(bits, group.always.data(), group.always.size() * sizeof *bits);
  const std::size_t words = group.always.size();
  const auto mark = [bits](std::uint32_t p) { bits[p / 64] |= std::uint64_t{1} << (p % 64); };
  if (!scratch.base.empty()) {
    const auto last = static_cast<unsigned char>(scratch.base.back());
    for (std::uint32_t k = group.names.start[last]; k < group.names.start[last + 1]; ++k) {
      const std::uint32_t p = group.names.items[k];
      const std::bitset<byte_count> *tail = group.tail_sets.data() + group.tail_start[p];
      const std::size_t length = group.tail_start[p + 1] - group.tail_start[p];
      // Also keeps the index below from wrapping: a name shorter than the fixed ending cannot
      // match it.
      if (length + 1 > scratch.base.size()) continue;
      bool fits = true;
      for (std::size_t d = 0; d < length && fits; ++d)
        fits = tail[d].test(static_cast<unsigned char>(scratch.base[scratch.base.size() - 2 - d]));
      if (fits) mark(p);
    }
  }
  for (const OffsetBuckets &at : group.magic) {
    // Both sides are widened to 64 bits because the offset is unsigned and the length signed. An
    // empty sample leaves all these buckets unmarked.
    if (static_cast<std::int64_t>(at.offset) >= scratch.length) break;
    const unsigned char b = scratch.sample[at.offset];
    for (std::uint32_t k = at.buckets.start[b]; k < at.buckets.start[b + 1]; ++k) mark(at.buckets.items[k]);
  }
  for (const RangedBucket &r : group.ranged) {
    // These buckets stand in order of first use, not by offset, so a later one may still fit.
    if (static_cast<std::int64_t>(r.offset) >= scratch.length) continue;
    const auto left = static_cast<std::size_t>(scratch.length - static_cast<std::int64_t>(r.offset));
    // A range of 8 allows the starts 0 to 8, hence the one added; the result is cut to the bytes
    // left in the sample.
    const std::size_t span = std::min(left, static_cast<std::size_t>(r.widest) + 1);
    // The first occurrence is enough: if it lies 5 bytes past the offset, members with range 5 or
    // more are marked, and one with range 4 has no occurrence within reach.
    const void *found = std::memchr(scratch.sample + r.offset, r.byte, span);
    if (found == nullptr) continue;
    const auto start = static_cast<std::int32_t>(static_cast<const unsigned char *>(found) - scratch.sample -
                                                 static_cast<std::ptrdiff_t>(r.offset));
    for (const auto &[p, range] : r.members)
      if (range >= start) mark(p);
  }
  // The zero test is required, as __builtin_ctzll is undefined for 0. The lowest set bit is the
  // earliest candidate in database order.
  for (std::size_t w = 0; w < words; ++w)
    if (bits[w] != 0) return group.members[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits[w]))];
  return no_entry;
}

std::size_t EngineIndex::next(std::size_t entry, const Scratch &scratch) const {
  const Group &group = groups_[group_of_[entry]];
  const std::size_t p = position_[entry] + 1;
  if (!group.indexed) return p < group.members.size() ? group.members[p] : no_entry;
  const std::uint64_t *bits = scratch.words + group.word;
  const std::size_t words = group.always.size();
  std::size_t w = p / 64;
  // Reached when the last member fills its word: in a group of 64, position 63 leads to p = 64 and
  // w = 1, past the single word.
  if (w >= words) return no_entry;
  // Clears the bits below p so that earlier candidates are not returned again; for p = 70 these
  // are bits 0 to 5 of word 1.
  std::uint64_t word = bits[w] & (p % 64 == 0 ? ~std::uint64_t{0} : ~((std::uint64_t{1} << (p % 64)) - 1));
  for (;;) {
    if (word != 0) return group.members[w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))];
    if (++w >= words) return no_entry;
    word = bits[w];
  }
}

std::shared_ptr<const IndexParts> make_index_parts(const Database &db) {
  const auto &entries = db.entries();
  std::vector<std::int32_t> ranges(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) ranges[i] = entries[i].range;
  auto parts = std::make_shared<IndexParts>(
      EngineIndex(db, sibling_groups(db), std::vector<bool>(entries.size(), true), ranges));
  const Namespace &space = db.space();
  const std::int32_t offset = space.attribute_id("FNS_MAGIC_OFFSET"), type = space.attribute_id("FNS_MAGIC_TYPE"),
                     mask = space.attribute_id("FNS_MAGIC_MASK"), match = space.attribute_id("FNS_MAGIC_MATCH");
  parts->key_of.assign(entries.size(), IndexParts::no_key);
  const FilesIds ids(space);
  parts->plans.reserve(entries.size());
  // The type is asked about first, because build_may_refuse looks only at the pattern and the text
  // lengths.
  for (const DatabaseEntry &e : entries)
    parts->plans.push_back(type_refusal(space, ids, *e.entry) ? IndexParts::Plan::type_refused
                           : build_may_refuse(space, ids, *e.entry) ? IndexParts::Plan::at_once
                                                                    : IndexParts::Plan::when_needed);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A rangeless entry that is no addition is served by the index itself and needs no key of its
    // own.
    if (entries[i].range == 0 && !entries[i].adds) continue;
    const Entry &entry = *entries[i].entry;
    MagicKey key = magic_key(space.attribute(entry, offset), space.attribute(entry, type), space.attribute(entry, mask),
                             space.attribute(entry, match));
    if (!key.known) continue;
    // The place is taken before the push, so it is the index the new key will have.
    parts->key_of[i] = static_cast<std::uint32_t>(parts->keys.size());
    parts->keys.push_back(key);
  }
  return parts;
}

}  // namespace host
