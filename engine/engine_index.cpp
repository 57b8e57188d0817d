#include "engine/engine_index.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "engine/database/database.h"

namespace host {
namespace {

constexpr std::size_t byte_count = 256;
// The most bytes of a name's end the index compares, and the most first
// bytes a magic test may allow and still be bucketed.
constexpr std::size_t tail_depth = 4;
constexpr std::size_t bucket_spread = 16;

// A number text the way the module reads it, for the plain spellings only:
// decimal, 0x hexadecimal, 0 octal, and nothing after the digits. Anything
// else gives no answer, and the entry stays a candidate.
std::optional<std::uint32_t> plain_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned base = 10;
  std::size_t i = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned d = 99;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    if (d >= base) return std::nullopt;
    value = value * base + d;
    if (value > 0xffffffffU) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The module's bracket set: whether byte s is a member, read as match reads
// it (no negation, 'a-z' a range taken when its lower bound is at most s).
// members excludes the brackets; the caller made sure that no range can
// take the closing ']'.
bool set_holds(std::string_view members, unsigned char s) {
  int hits = 0;
  int lower = 32767;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto m = static_cast<unsigned char>(members[i]);
    if (m == '-') {
      if (lower <= s) {
        const auto high = static_cast<unsigned char>(members[++i]);
        if (s <= high) ++hits;
      }
      continue;
    }
    lower = m;
    if (m == s) ++hits;
  }
  return hits > 0;
}

// The module's escapes, one byte at a time from text[at]: the byte and
// where the next begins; 0 at the text's end (a zero byte ends a string
// match text as its end does).
unsigned char next_string_byte(std::string_view text, std::size_t &at) {
  if (at >= text.size()) return 0;
  if (text[at] != '\\') return static_cast<unsigned char>(text[at++]);
  if (at + 1 >= text.size()) {
    at = text.size();
    return 0;
  }
  const char c = text[at + 1];
  at += 2;
  unsigned value = 0;
  switch (c) {
    case 'b': return 0x08;
    case 'f': return 0x0c;
    case 'n': return 0x0a;
    case 'r': return 0x0d;
    case 't': return 0x09;
    case 'v': return 0x0b;
    case 'x':
      for (int digits = 0; digits < 3 && at < text.size(); ++digits, ++at) {
        const char h = text[at];
        int d = -1;
        if (h >= '0' && h <= '9') d = h - '0';
        else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
        else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
      }
      return static_cast<unsigned char>(value & 0xffU);
    default:
      if (c >= '0' && c <= '7') {
        value = static_cast<unsigned>(c - '0');
        for (int more = 0; more < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++more, ++at)
          value = value * 8 + static_cast<unsigned>(text[at] - '0');
        return static_cast<unsigned char>(value & 0xffU);
      }
      return static_cast<unsigned char>(c);
  }
}

void add(std::vector<std::uint64_t> &bits, std::size_t position) {
  bits[position / 64] |= std::uint64_t{1} << (position % 64);
}

}  // namespace

NameKey name_key(const char *pattern) {
  NameKey key;
  if (pattern == nullptr) return key;
  const std::string_view p(pattern);
  // Tokens after the last '*', each matching one byte.
  std::vector<std::bitset<byte_count>> fixed;
  for (std::size_t i = 0; i < p.size();) {
    const auto c = static_cast<unsigned char>(p[i]);
    std::bitset<byte_count> token;
    if (c == '*') {
      fixed.clear();
      ++i;
      continue;
    }
    if (c == '{' ) return {};  // brace groups: left to match
    if (c == '?') {
      token.set();
      token.reset(0);
      ++i;
    } else if (c == '[') {
      const std::size_t close = p.find(']', i + 1);
      // An unclosed set makes the pattern malformed, which lets the name
      // test pass; '[]' never matches; a '-' before a ']' may take it.
      if (close == std::string_view::npos || close == i + 1) return {};
      const std::string_view members = p.substr(i + 1, close - i - 1);
      if (members.back() == '-') return {};
      if (members.find('-') == std::string_view::npos) {
        for (const char m : members) token.set(static_cast<unsigned char>(m));
      } else {
        for (unsigned b = 1; b < byte_count; ++b)
          if (set_holds(members, static_cast<unsigned char>(b))) token.set(b);
      }
      i = close + 1;
    } else {
      token.set(c);
      ++i;
    }
    fixed.push_back(token);
  }
  const std::size_t depth = std::min(tail_depth, fixed.size());
  for (std::size_t k = 0; k < depth; ++k) key.tail.push_back(fixed[fixed.size() - 1 - k]);
  return key;
}

MagicKey magic_key(const char *offset, const char *type, const char *mask, const char *match) {
  MagicKey key;
  if (offset == nullptr || type == nullptr || match == nullptr) return key;
  const auto at = plain_number(offset);
  if (!at || *at > 0x7fffffffU) return key;
  std::string_view name(type);
  std::optional<std::uint32_t> bits = 0;
  if (const std::size_t amp = name.find('&'); amp != std::string_view::npos) {
    bits = plain_number(name.substr(amp + 1));
    name = name.substr(0, amp);
  } else if (mask != nullptr) {
    bits = plain_number(mask);
  }
  if (!bits) return key;
  if (name == "string") {
    const std::string_view text(match);
    std::size_t at = 0;
    while (key.prefix_length < sizeof key.prefix) {
      const unsigned char b = next_string_byte(text, at);
      if (b == 0) break;
      key.prefix[key.prefix_length++] = b;
    }
    // An empty text passes on any sample.
    if (key.prefix_length == 0) return key;
    key.first.set(key.prefix[0]);
  } else {
    const unsigned width = name == "byte" ? 1 : name == "short" ? 2 : name == "long" ? 4 : 0;
    if (width == 0) return key;
    std::string_view text(match);
    // Only '=' tests (a leading '=' or a digit) promise a value.
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    else if (!text.empty() && (text[0] == '>' || text[0] == '<' || text[0] == '&' || text[0] == '^')) return key;
    const auto value = plain_number(text);
    if (!value) return key;
    const std::uint32_t full = width == 4 ? 0xffffffffU : (1U << (8 * width)) - 1;
    const std::uint32_t m = *bits == 0 ? 0xffffffffU : *bits;
    // A value the masked number can never take: left to match.
    if ((*value & ~(m & full)) != 0) return key;
    const unsigned shift = 8 * (width - 1);
    const unsigned top_mask = (m >> shift) & 0xffU, top_value = (*value >> shift) & 0xffU;
    if (top_mask == 0) return key;
    for (unsigned b = 0; b < byte_count; ++b)
      if ((b & top_mask) == top_value) key.first.set(b);
  }
  key.known = true;
  key.offset = *at;
  return key;
}

namespace {

// Positions by byte, laid out flat: items[start[b] .. start[b + 1]) are
// the positions whose set holds b, in order.
void fill(std::vector<std::uint32_t> &start, std::vector<std::uint32_t> &items,
          const std::vector<std::pair<std::uint32_t, const std::bitset<byte_count> *>> &keyed) {
  start.assign(byte_count + 1, 0);
  for (const auto &[p, bytes] : keyed)
    for (std::size_t b = bytes->_Find_first(); b < byte_count; b = bytes->_Find_next(b)) ++start[b + 1];
  for (std::size_t b = 0; b < byte_count; ++b) start[b + 1] += start[b];
  items.assign(start[byte_count], 0);
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (const auto &[p, bytes] : keyed)
    for (std::size_t b = bytes->_Find_first(); b < byte_count; b = bytes->_Find_next(b)) items[next[b]++] = p;
}

}  // namespace

EngineIndex::EngineIndex(const Database &db, const std::vector<std::vector<std::size_t>> &groups,
                         const std::vector<bool> &built, const std::vector<std::int32_t> &ranges) {
  const auto &entries = db.entries();
  const Namespace &space = db.space();
  const std::int32_t filename = space.attribute_id("FNS_FILENAME");
  const std::int32_t offset = space.attribute_id("FNS_MAGIC_OFFSET");
  const std::int32_t type = space.attribute_id("FNS_MAGIC_TYPE");
  const std::int32_t mask = space.attribute_id("FNS_MAGIC_MASK");
  const std::int32_t match = space.attribute_id("FNS_MAGIC_MATCH");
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
    if (group.members.size() < smallest_indexed) continue;
    group.indexed = true;
    group.word = total_words_;
    const std::size_t words = (group.members.size() + 63) / 64;
    total_words_ += words;
    group.always.assign(words, 0);

    std::vector<NameKey> names(group.members.size());
    std::vector<MagicKey> magic(group.members.size());
    for (std::size_t p = 0; p < group.members.size(); ++p) {
      const std::size_t i = group.members[p];
      // An entry the module refused never applies: it is in no bucket.
      if (!built[i]) continue;
      const Entry &entry = *entries[i].entry;
      names[p] = name_key(space.attribute(entry, filename));
      if (!names[p].tail.empty() && names[p].tail[0].count() <= byte_count / 4) continue;
      names[p].tail.clear();
      const MagicKey key = magic_key(space.attribute(entry, offset), space.attribute(entry, type),
                                     space.attribute(entry, mask), space.attribute(entry, match));
      if (ranges[i] == 0 && key.known && key.first.count() <= bucket_spread) {
        magic[p] = key;
        continue;
      }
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
    group.tails.resize(names.size());
    for (std::size_t p = 0; p < names.size(); ++p)
      if (names[p].tail.size() > 1) group.tails[p].assign(names[p].tail.begin() + 1, names[p].tail.end());
    std::vector<std::uint32_t> offsets;
    for (const MagicKey &key : magic)
      if (key.known) offsets.push_back(key.offset);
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
  std::memcpy(bits, group.always.data(), group.always.size() * sizeof *bits);
  const std::size_t words = group.always.size();
  const auto mark = [bits](std::uint32_t p) { bits[p / 64] |= std::uint64_t{1} << (p % 64); };
  if (!scratch.base.empty()) {
    const auto last = static_cast<unsigned char>(scratch.base.back());
    for (std::uint32_t k = group.names.start[last]; k < group.names.start[last + 1]; ++k) {
      const std::uint32_t p = group.names.items[k];
      const auto &tail = group.tails[p];
      if (tail.size() + 1 > scratch.base.size()) continue;
      bool fits = true;
      for (std::size_t d = 0; d < tail.size() && fits; ++d)
        fits = tail[d].test(static_cast<unsigned char>(scratch.base[scratch.base.size() - 2 - d]));
      if (fits) mark(p);
    }
  }
  for (const OffsetBuckets &at : group.magic) {
    if (static_cast<std::int64_t>(at.offset) >= scratch.length) break;
    const unsigned char b = scratch.sample[at.offset];
    for (std::uint32_t k = at.buckets.start[b]; k < at.buckets.start[b + 1]; ++k) mark(at.buckets.items[k]);
  }
  for (const RangedBucket &r : group.ranged) {
    if (static_cast<std::int64_t>(r.offset) >= scratch.length) continue;
    const auto left = static_cast<std::size_t>(scratch.length - static_cast<std::int64_t>(r.offset));
    const std::size_t span = std::min(left, static_cast<std::size_t>(r.widest) + 1);
    const void *found = std::memchr(scratch.sample + r.offset, r.byte, span);
    if (found == nullptr) continue;
    const auto start = static_cast<std::int32_t>(static_cast<const unsigned char *>(found) - scratch.sample -
                                                 static_cast<std::ptrdiff_t>(r.offset));
    for (const auto &[p, range] : r.members)
      if (range >= start) mark(p);
  }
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
  if (w >= words) return no_entry;
  std::uint64_t word = bits[w] & (p % 64 == 0 ? ~std::uint64_t{0} : ~((std::uint64_t{1} << (p % 64)) - 1));
  for (;;) {
    if (word != 0) return group.members[w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))];
    if (++w >= words) return no_entry;
    word = bits[w];
  }
}

}  // namespace host
