/*
 * Turns a Database into plain bytes and back. CompiledCodec::encode writes through Writer in one
 * fixed order: source, attribute names, word tables, distinct descriptions, entries, then the
 * engine's index. decode reads the same order through Reader, since later parts refer to earlier
 * ones by name or position. Fields carry no tags, so a write_ method and its read_ method must
 * change together. A check that fails throws Bad, and decode_database turns that into null. Depth,
 * inherited content and the like are worked out again from the tree and are not stored.
 */
#include "engine/compiled/compiled_codec.h"

#include <bit>
#include <bitset>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "engine/engine_index.h"

namespace host {
namespace {

// Numbers little-endian whatever the machine, strings as a length and bytes.
class Writer {
 public:
  void u8(std::uint64_t v) { out_ += static_cast<char>(v & 0xffU); }
  // Keeps the low 32 bits only, so a value must fit in them to survive; 258 becomes the bytes 02
  // 01 00 00.
  void u32(std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>(v >> (8 * i) & 0xffU);
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>(v >> (8 * i) & 0xffU);
  }
  void flag(bool v) { u8(v ? 1 : 0); }
  // Negative numbers travel as two's complement: -1 is written as four ff bytes, and Reader::i32
  // casts them back to -1.
  void i32(std::int64_t v) { u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }
  void str(std::string_view s) {
    u32(s.size());
    out_.append(s);
  }
  void raw(std::string_view s) { out_.append(s); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Carries no reason, because the caller of decode_database learns only that there is no database.
struct Bad {};

// The widest range a database may give a magic test.
constexpr std::int32_t max_range = 65536;

// Every read checks what is left; a fault anywhere throws Bad, which
// decode_database turns into no database.
class Reader {
 public:
  // Borrows the bytes: they must outlive the reader and each view that str() hands out.
  explicit Reader(std::span<const unsigned char> bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  std::uint8_t u8() { return number<std::uint8_t>(); }
  std::uint32_t u32() { return number<std::uint32_t>(); }
  std::uint64_t u64() { return number<std::uint64_t>(); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  bool flag() {
    const std::uint8_t v = u8();
    // Only 0 and 1 are accepted, so a flag has one spelling and a reader out of step with the
    // writer is likely to stop here.
    if (v > 1) throw Bad{};
    return v == 1;
  }
  // The view points into the input and copies nothing; callers that keep the text make a
  // std::string of it.
  std::string_view str() {
    const std::uint32_t n = u32();
    if (n > left()) throw Bad{};
    std::string_view s(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return s;
  }
  // A count of things each at least min_size bytes long: never more than
  // what is left could hold, so no count makes a huge allocation.
  std::size_t count(std::size_t min_size) {
    const std::uint32_t n = u32();
    // Dividing avoids a product that could wrap. With 100 bytes left and things of 40 bytes, a
    // count of 2 passes and 3 throws. A min_size below the real size only loosens the bound, but
    // zero would divide by zero.
    if (n > left() / min_size) throw Bad{};
    return n;
  }
  bool done() const { return p_ == end_; }
  // n numbers of 32 bits at once, for the index's arrays.
  void u32s(std::uint32_t *out, std::size_t n) {
    // Compared in whole numbers, so 4 * n below cannot pass the end: with 11 bytes left, n may be
    // at most 2.
    if (left() / 4 < n) throw Bad{};
    if (n == 0) return;  // out may be an empty array's null
    std::memcpy(out, p_, 4 * n);
    if constexpr (std::endian::native == std::endian::big)
      for (std::size_t i = 0; i < n; ++i) out[i] = byteswap(out[i]);
    p_ += 4 * n;
  }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  // One load, in little-endian order whatever the machine: the index's
  // positions are read by the ten thousand.
  template <class T>
  T number() {
    if (left() < sizeof(T)) throw Bad{};
    T v;
    // Copied rather than read through a cast pointer, because strings of odd lengths come before
    // numbers and p_ may not be aligned.
    std::memcpy(&v, p_, sizeof v);
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) v = byteswap(v);
    p_ += sizeof(T);
    return v;
  }
  template <class T>
  static T byteswap(T v) {
    // Knows 4 and 8 bytes only; a 2-byte type would fall into the 64-bit branch and need one of
    // its own.
    if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
    else return __builtin_bswap64(v);
  }
  const unsigned char *p_;
  const unsigned char *end_;
};

// Reads one byte and accepts 0 to last, so the enumerators must be numbered from 0 without gaps.
// Several callers give last as a plain number: an enumerator added at the end is refused until
// that number is raised.
template <class E>
E enum_value(Reader &in, int last) {
  const std::uint8_t v = in.u8();
  if (v > last) throw Bad{};
  return static_cast<E>(v);
}

// A string stored with its length may hold a zero byte, but as a C string it would end there.
// decode refuses one in attribute names, entry names and attribute values.
bool has_zero(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// A printf directive as the description reader makes them:
// %[-+ #0]*[width][.precision] then "ll" and one of duxXo, or s; width and
// precision at most max_format_width. Anything else could make snprintf read
// an argument it was not given.
bool sound_directive(std::string_view d, char conversion) {
  // For example "%-08.3lld" with conversion d: the flags are "-0", the width 8, the precision 3
  // and the rest "lld", which matches. "%*lld" fails, as the star is neither flag nor digit and
  // stays in the rest.
  if (d.size() < 2 || d[0] != '%') return false;
  std::size_t i = 1;
  while (i < d.size() && std::string_view("-+ #0").find(d[i]) != std::string_view::npos) ++i;
  // Reads a possibly empty run of digits from i on and leaves i after it; no digits at all counts
  // as a value within bounds.
  const auto bounded = [&] {
    int value = 0;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
      value = value * 10 + (d[i++] - '0');
      // Tested after each digit, so a long run of digits ends the loop before value can overflow.
      if (value > max_format_width) return false;
    }
    return true;
  };
  if (!bounded()) return false;
  if (i < d.size() && d[i] == '.') {
    ++i;
    if (!bounded()) return false;
  }
  const std::string_view rest = d.substr(i);
  // Strings take no length prefix, while numbers need "ll", so the directive asks for the argument
  // type that goes with its conversion.
  if (conversion == 's') return rest == "s";
  if (std::string_view("duxXo").find(conversion) == std::string_view::npos) return false;
  return rest.size() == 3 && rest.substr(0, 2) == "ll" && rest[2] == conversion;
}

}  // namespace

// Whether no two entries share a name: a table of entry places open to
// linear probing, in one allocation (a set of strings, sorting names that
// share long beginnings, or a node per name cost a tenth of a start).
bool names_unique(const std::vector<DatabaseEntry> &entries) {
  // A power of two, so that & (size - 1) wraps a place, and at least twice the entries, so that
  // probing always meets an empty slot and ends. 20 entries go through 16 and 32 to 64 slots.
  std::size_t size = 16;
  while (size < 2 * entries.size()) size *= 2;
  constexpr std::uint32_t empty = UINT32_MAX;
  std::vector<std::uint32_t> table(size, empty);
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = entries[i].name;
    // Starts at the name's hash and steps one slot at a time. Equal names have equal hashes and
    // nothing is ever removed, so a second copy must meet the first before it finds an empty slot.
    for (std::size_t at = hash(name) & (size - 1);; at = (at + 1) & (size - 1)) {
      if (table[at] == empty) {
        table[at] = static_cast<std::uint32_t>(i);
        break;
      }
      // Different names may share a slot, so the names themselves are compared and a mere
      // collision goes on to the next slot.
      if (entries[table[at]].name == name) return false;
    }
  }
  return true;
}

// Holds both directions as static methods of one type, since they work on private-style members of
// Database, Description and EngineIndex directly.
struct CompiledCodec {
  // A set of bytes: its members when few, else its eight words.
  static void write_set(Writer &out, const std::bitset<256> &set) {
    const std::size_t count = set.count();
    out.u32(count);
    // At one byte a member, 32 members take as much room as the eight 4-byte words, so the list is
    // never the longer form. read_set must use the same limit, as only the count tells the two
    // forms apart.
    if (count <= 32) {
      for (std::size_t b = set._Find_first(); b < 256; b = set._Find_next(b)) out.u8(b);
      return;
    }
    for (std::size_t w = 0; w < 8; ++w) {
      std::uint64_t word = 0;
      for (std::size_t b = 0; b < 32; ++b) word |= static_cast<std::uint64_t>(set.test(32 * w + b)) << b;
      out.u32(word);
    }
  }

  static std::bitset<256> read_set(Reader &in) {
    const std::uint32_t count = in.u32();
    if (count > 256) throw Bad{};
    std::bitset<256> set;
    if (count <= 32) {
      // Starts below every byte value, so that byte 0 can be the first member.
      int last = -1;
      for (std::uint32_t k = 0; k < count; ++k) {
        const int b = in.u8();
        if (b <= last) throw Bad{};  // in order, so none twice
        set.set(static_cast<std::size_t>(b));
        last = b;
      }
      return set;
    }
    for (std::size_t w = 0; w < 8; ++w) {
      const std::uint32_t word = in.u32();
      for (std::size_t b = 0; b < 32; ++b)
        if ((word >> b & 1U) != 0) set.set(32 * w + b);
    }
    // The count was written apart from the words, so the two must agree; a count of 40 over words
    // with 39 bits set is refused.
    if (set.count() != count) throw Bad{};
    return set;
  }

  static void write_key(Writer &out, const MagicKey &key) {
    out.u32(key.offset);
    write_set(out, key.first);
    out.u8(key.prefix_length);
    // The whole prefix array is written, whatever prefix_length says, so read_key can read a fixed
    // number of bytes.
    for (const unsigned char byte : key.prefix) out.u8(byte);
  }

  static MagicKey read_key(Reader &in) {
    MagicKey key;
    // Not stored: only entries that have a key are written, so a key that is read is known.
    key.known = true;
    key.offset = in.u32();
    key.first = read_set(in);
    key.prefix_length = in.u8();
    // A longer length would make users of the key read beyond its prefix array.
    if (key.prefix_length > sizeof key.prefix) throw Bad{};
    for (unsigned char &byte : key.prefix) byte = in.u8();
    return key;
  }

  // Positions by byte: 257 starts, then the positions, each within the group.
  static void write_buckets(Writer &out, const EngineIndex::Bucketed &buckets) {
    // The positions for byte b are items[start[b]] up to, not including, items[start[b + 1]].
    // start[256] is therefore the total, and no separate count is written.
    for (const std::uint32_t start : buckets.start) out.u32(start);
    for (const std::uint32_t item : buckets.items) out.u32(item);
  }

  static void read_buckets(Reader &in, EngineIndex::Bucketed &buckets, std::size_t members) {
    buckets.start.resize(257);
    in.u32s(buckets.start.data(), 257);
    // Starting at 0, never falling and ending at the number of items, the starts keep each byte's
    // slice inside items.
    if (buckets.start[0] != 0) throw Bad{};
    for (std::size_t b = 1; b < 257; ++b)
      if (buckets.start[b] < buckets.start[b - 1]) throw Bad{};
    const std::uint32_t items = buckets.start[256];
    // Tested before the resize, so a false total cannot ask for more memory than the input could
    // fill.
    if (items > in.left() / 4) throw Bad{};
    buckets.items.resize(items);
    in.u32s(buckets.items.data(), items);
    for (const std::uint32_t item : buckets.items)
      if (item >= members) throw Bad{};
  }

  static void write_index(Writer &out, const IndexParts &parts) {
    for (const EngineIndex::Group &group : parts.index.groups_) {
      // Nothing marks a skipped group in the bytes. read_index lays out the groups from the same
      // tree and must reach the same indexed flags, or the rest would be read out of step.
      if (!group.indexed) continue;
      for (const std::uint64_t word : group.always) out.u64(word);
      write_buckets(out, group.names);
      for (std::size_t p = 0; p + 1 < group.tail_start.size(); ++p) {
        // Each member's number of tail sets is stored instead of the running starts: starts of 0,
        // 2, 2, 3 are written as 2, 0, 1, and the reader adds them up again.
        out.u8(group.tail_start[p + 1] - group.tail_start[p]);
        for (std::uint32_t t = group.tail_start[p]; t < group.tail_start[p + 1]; ++t) write_set(out, group.tail_sets[t]);
      }
      out.u32(group.magic.size());
      for (const auto &at : group.magic) {
        out.u32(at.offset);
        write_buckets(out, at.buckets);
      }
      out.u32(group.ranged.size());
      for (const auto &r : group.ranged) {
        out.u32(r.offset);
        out.u8(r.byte);
        out.i32(r.widest);
        out.u32(r.members.size());
        for (const auto &[p, range] : r.members) {
          out.u32(p);
          out.i32(range);
        }
      }
    }
    std::uint32_t keyed = 0;
    // Counted first because the number of keys must come before them; entries without a key take
    // no room.
    for (const std::uint32_t k : parts.key_of) keyed += k != IndexParts::no_key ? 1 : 0;
    out.u32(keyed);
    for (std::size_t i = 0; i < parts.key_of.size(); ++i) {
      if (parts.key_of[i] == IndexParts::no_key) continue;
      out.u32(i);
      write_key(out, parts.keys[parts.key_of[i]]);
    }
    for (const IndexParts::Plan plan : parts.plans) out.u8(static_cast<std::uint8_t>(plan));
  }

  // Laid out from the database's own tree, then filled with what was kept,
  // every position checked against its group and every count against what
  // is left: whatever the bytes, the index never reads or marks outside its
  // groups or the scratch.
  static std::shared_ptr<const IndexParts> read_index(Reader &in, const Database &db) {
    auto parts = std::make_shared<IndexParts>(EngineIndex{});
    parts->index.lay_out(db, sibling_groups(db));
    for (EngineIndex::Group &group : parts->index.groups_) {
      if (!group.indexed) continue;
      const std::size_t members = group.members.size();
      // One bit a member, rounded up to whole words: 70 members need 2 words.
      group.always.resize((members + 63) / 64);
      for (std::uint64_t &word : group.always) word = in.u64();
      // Bits past the last member must be clear, as they would name members that do not exist.
      // With 70 members the last word uses 6 bits, so anything left after shifting by 6 is
      // refused. An empty group has no last word and is kept out by the first test.
      if (members % 64 != 0 && (group.always.back() >> (members % 64)) != 0) throw Bad{};
      read_buckets(in, group.names, members);
      // Begins with the single start 0; each member then appends the end of its sets, which makes
      // members + 1 starts in all.
      group.tail_start.assign(1, 0);
      group.tail_start.reserve(members + 1);
      for (std::size_t p = 0; p < members; ++p) {
        const std::uint8_t n = in.u8();
        if (n >= EngineIndex::tail_depth) throw Bad{};
        for (std::uint8_t t = 0; t < n; ++t) group.tail_sets.push_back(read_set(in));
        group.tail_start.push_back(static_cast<std::uint32_t>(group.tail_sets.size()));
      }
      group.magic.resize(in.count(4 + 257 * 4));
      for (std::size_t m = 0; m < group.magic.size(); ++m) {
        group.magic[m].offset = in.u32();
        // In order of offset: the walk stops at the first past the sample.
        if (m > 0 && group.magic[m].offset <= group.magic[m - 1].offset) throw Bad{};
        read_buckets(in, group.magic[m].buckets, members);
      }
      group.ranged.resize(in.count(13));
      for (auto &r : group.ranged) {
        r.offset = in.u32();
        r.byte = in.u8();
        r.widest = in.i32();
        // Bounds widest first, so that the test of each member's range against it also keeps that
        // range within max_range.
        if (r.widest < 0 || r.widest > max_range) throw Bad{};
        r.members.resize(in.count(8));
        for (auto &[p, range] : r.members) {
          p = in.u32();
          range = in.i32();
          if (p >= members || range < 0 || range > r.widest) throw Bad{};
        }
      }
    }
    parts->key_of.assign(db.entries_.size(), IndexParts::no_key);
    const std::size_t keyed = in.count(12);
    parts->keys.reserve(keyed);
    std::size_t last = 0;
    for (std::size_t k = 0; k < keyed; ++k) {
      const std::uint32_t i = in.u32();
      // Entry positions must rise, so no entry gets two keys; for the first key there is no
      // earlier position to compare with.
      if (i >= db.entries_.size() || (k > 0 && i <= last)) throw Bad{};
      last = i;
      // Keys are numbered anew in the order they are read, so key_of fits the keys vector whatever
      // numbers the writer had.
      parts->key_of[i] = static_cast<std::uint32_t>(parts->keys.size());
      parts->keys.push_back(read_key(in));
    }
    parts->plans.resize(db.entries_.size());
    for (IndexParts::Plan &plan : parts->plans) plan = enum_value<IndexParts::Plan>(in, static_cast<int>(IndexParts::Plan::last));
    return parts;
  }

  static void write_description(Writer &out, const Description &d) {
    out.flag(d.has_values_);
    out.flag(d.has_text_);
    out.u32(d.reads_.size());
    for (const ValueRead &r : d.reads_) {
      out.u8(static_cast<std::uint8_t>(r.kind));
      out.u8(static_cast<std::uint64_t>(r.width));
      out.flag(r.little);
      // A signed offset goes through as its 64-bit pattern, and the reader's cast brings a
      // negative one back.
      out.u64(static_cast<std::uint64_t>(r.offset));
      out.flag(r.from_end);
      out.i32(r.indirect);
      out.u32(r.max);
      out.i32(r.stop_byte);
      out.flag(r.stop_at_zero);
      out.i32(r.length_read);
      out.u64(r.mask);
    }
    out.u32(d.clauses_.size());
    for (const DescriptionClause &clause : d.clauses_) {
      out.flag(clause.has_value);
      out.u32(clause.pieces.size());
      for (const DescriptionPiece &piece : clause.pieces) {
        out.u8(static_cast<std::uint8_t>(piece.what));
        out.u8(static_cast<std::uint8_t>(piece.executable));
        out.str(piece.literal);
        out.i32(piece.read);
        out.u8(static_cast<std::uint8_t>(piece.format.show));
        out.str(piece.format.printf_directive);
        out.u8(static_cast<unsigned char>(piece.format.conversion));
        // Tables by name: the reader hands each piece the database's own.
        out.str(piece.format.table ? piece.format.table->name : std::string_view{});
        out.str(piece.written);
      }
    }
  }

  static Description read_description(Reader &in, const WordTables &tables) {
    Description d;
    d.has_values_ = in.flag();
    d.has_text_ = in.flag();
    d.reads_.resize(in.count(40));
    for (std::size_t i = 0; i < d.reads_.size(); ++i) {
      ValueRead &r = d.reads_[i];
      r.kind = enum_value<ValueRead::Kind>(in, 1);
      r.width = in.u8();
      r.little = in.flag();
      r.offset = static_cast<std::int64_t>(in.u64());
      r.from_end = in.flag();
      r.indirect = in.i32();
      r.max = in.u32();
      r.stop_byte = in.i32();
      r.stop_at_zero = in.flag();
      r.length_read = in.i32();
      r.mask = in.u64();
      // A read refers only to earlier ones, which are numbers: rendering
      // follows them without a loop.
      const auto earlier_number = [&](int index) {
        // -1 stands for no reference. Read 2 may refer to 0 or 1 if that one is a number, but not
        // to itself or to a later read.
        return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < i &&
                               d.reads_[static_cast<std::size_t>(index)].kind == ValueRead::Kind::number);
      };
      if (r.width != 1 && r.width != 2 && r.width != 4 && r.width != 8) throw Bad{};
      if (!earlier_number(r.indirect) || !earlier_number(r.length_read)) throw Bad{};
      if (r.max > max_string || r.stop_byte < -1 || r.stop_byte > 255) throw Bad{};
    }
    d.clauses_.resize(in.count(5));
    if (d.clauses_.empty()) throw Bad{};
    // Gathered from the pieces and compared with the stored flags at the end, so has_values_ and
    // has_text_ cannot disagree with the clauses.
    bool values = false, text = false;
    for (DescriptionClause &clause : d.clauses_) {
      clause.has_value = in.flag();
      clause.pieces.resize(in.count(23));
      bool clause_value = false;
      for (DescriptionPiece &piece : clause.pieces) {
        piece.what = enum_value<DescriptionPiece::What>(in, 2);
        piece.executable = enum_value<DescriptionPiece::Executable>(in, 2);
        if (piece.executable != DescriptionPiece::Executable::as_is && piece.what != DescriptionPiece::What::text)
          throw Bad{};
        piece.literal = std::string(in.str());
        piece.read = in.i32();
        piece.format.show = enum_value<ValueFormat::Show>(in, 3);
        piece.format.printf_directive = std::string(in.str());
        piece.format.conversion = static_cast<char>(in.u8());
        const std::string_view table = in.str();
        piece.written = std::string(in.str());
        if (piece.what != DescriptionPiece::What::value) {
          // A piece that is not a value must leave the value fields at rest: no read, no table and
          // the plain format.
          if (piece.read != -1 || !table.empty() || piece.format.show != ValueFormat::Show::plain) throw Bad{};
          text = text || piece.what == DescriptionPiece::What::text;
          continue;
        }
        clause_value = true;
        if (piece.read < 0 || static_cast<std::size_t>(piece.read) >= d.reads_.size()) throw Bad{};
        const bool string = d.reads_[static_cast<std::size_t>(piece.read)].kind == ValueRead::Kind::string;
        switch (piece.format.show) {
          case ValueFormat::Show::plain:
            break;
          case ValueFormat::Show::printf:
            // The conversion must suit the read: s for a string, a number's conversion for a
            // number. Otherwise snprintf would take a number for a pointer, or the reverse.
            if (string != (piece.format.conversion == 's') ||
                !sound_directive(piece.format.printf_directive, piece.format.conversion))
              throw Bad{};
            break;
          case ValueFormat::Show::words: {
            const auto found = tables.find(table);
            if (string || found == tables.end()) throw Bad{};
            // Shares the database's own table rather than making a copy, which is why the tables
            // must be decoded before the descriptions.
            piece.format.table = found->second;
            break;
          }
          case ValueFormat::Show::date:
            if (string) throw Bad{};
            break;
        }
        if (piece.format.show != ValueFormat::Show::words && !table.empty()) throw Bad{};
      }
      // The stored flag must say exactly whether the clause holds a value piece.
      if (clause.has_value != clause_value) throw Bad{};
      values = values || clause_value;
    }
    if (d.has_values_ != values || d.has_text_ != text) throw Bad{};
    return d;
  }

  static std::string encode(const Database &db) {
    Writer out;
    out.str(db.source_);
    const auto &attributes = db.space_.attribute_names();
    out.u32(attributes.size());
    for (const auto &name : attributes) out.str(name);
    out.u32(db.tables_.size());
    for (const auto &[name, table] : db.tables_) {
      // The map's key is written, and decode uses it both as key and as table->name. Pieces name
      // their table by table->name, so the two must be equal for the lookup to succeed.
      out.str(name);
      out.flag(table->has_default);
      out.str(table->fallback);
      out.u32(table->words.size());
      for (const auto &[value, words] : table->words) {
        out.u64(value);
        out.str(words);
      }
    }
    // Each description once, in order of first use, and each entry its
    // place among them: entries of one kind (shared-mime-info makes one per
    // rule) share one description when read back.
    std::vector<std::uint32_t> description_of;
    {
      std::vector<std::string> unique;
      std::unordered_map<std::string, std::uint32_t> seen;
      for (const DatabaseEntry &e : db.entries_) {
        Writer one;
        write_description(one, *e.description);
        std::string bytes = one.take();
        // The bytes are the identity: entries whose descriptions encode as A, B, A give two
        // descriptions and the places 0, 1, 0. emplace copies the string, so it can still be moved
        // into unique afterwards.
        const auto [at, added] = seen.emplace(bytes, static_cast<std::uint32_t>(unique.size()));
        if (added) unique.push_back(std::move(bytes));
        description_of.push_back(at->second);
      }
      out.u32(unique.size());
      for (const std::string &bytes : unique) out.raw(bytes);
    }
    out.u32(db.entries_.size());
    for (std::size_t i = 0; i < db.entries_.size(); ++i) {
      const DatabaseEntry &e = db.entries_[i];
      out.str(e.name);
      out.str(e.kind);
      out.str(e.mime);
      out.i32(e.line);
      // Shifted by one so that 0 can mean no parent: parent entry 4 is written as 5.
      out.u64(e.parent == no_parent ? 0 : e.parent + 1);
      out.flag(e.gate);
      out.flag(e.adds);
      out.u8(static_cast<std::uint8_t>(e.content));
      out.u8(static_cast<std::uint8_t>(e.describer));
      // A negative range would turn into a huge unsigned number, which decode refuses as above
      // max_range.
      out.u32(static_cast<std::uint32_t>(e.range));
      out.u32(e.entry->values.size());
      for (const auto &[id, value] : e.entry->values) {
        out.i32(id);
        out.str(value);
      }
      out.u32(e.places.size());
      for (const AttributePlace &place : e.places) {
        out.str(place.name);
        out.i32(place.line);
        out.i32(place.column);
      }
      out.u32(description_of[i]);
    }
    // The engine's index, so that a run reads it rather than works it out.
    write_index(out, db.index_parts_ ? *db.index_parts_ : *make_index_parts(db));
    return out.take();
  }

  // Texts are made as new strings from the bytes (std::string(view)), not
  // assigned into empty ones: the shorter path, taken for every text of
  // every entry at each start.
  static std::unique_ptr<Database> decode(std::span<const unsigned char> bytes) {
    Reader in(bytes);
    const std::string_view source = in.str();
    std::vector<std::string> attributes(in.count(4));
    for (auto &name : attributes) {
      name = in.str();
      if (name.empty() || has_zero(name)) throw Bad{};
    }
    std::unique_ptr<Database> db(new Database(std::move(attributes), std::string(source)));
    for (std::size_t t = 0, n = in.count(9); t < n; ++t) {
      auto table = std::make_shared<WordTable>();
      table->name = std::string(in.str());
      table->has_default = in.flag();
      table->fallback = std::string(in.str());
      for (std::size_t w = 0, words = in.count(12); w < words; ++w) {
        const std::uint64_t value = in.u64();
        // emplace reports a value already present, so a table with the same value twice is refused
        // rather than losing one of its texts.
        if (!table->words.emplace(value, std::string(in.str())).second) throw Bad{};
      }
      std::string name = table->name;
      if (!db->tables_.emplace(std::move(name), std::move(table)).second) throw Bad{};
    }
    std::vector<std::shared_ptr<const Description>> descriptions(in.count(15));
    for (auto &d : descriptions) d = std::make_shared<const Description>(read_description(in, db->tables_));
    const std::size_t attribute_count = db->space_.attribute_names().size();
    const std::size_t entries = in.count(40);
    db->entries_.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
      // Made in place: the entries were reserved, so none moves.
      DatabaseEntry &e = db->entries_.emplace_back();
      e.name = std::string(in.str());
      if (e.name.empty() || has_zero(e.name)) throw Bad{};
      e.kind = std::string(in.str());
      e.mime = std::string(in.str());
      e.line = in.i32();
      const std::uint64_t parent = in.u64();
      // The stored number is one more than the position, so entry 3 may hold at most 3, meaning
      // entry 2. A parent thus always comes earlier, which rules out cycles and lets one pass fill
      // in what is inherited.
      if (parent > i) throw Bad{};
      e.parent = parent == 0 ? no_parent : static_cast<std::size_t>(parent - 1);
      e.gate = in.flag();
      e.adds = in.flag();
      e.content = enum_value<Content>(in, 2);
      e.describer = enum_value<Describer>(in, static_cast<int>(Describer::last));
      const std::uint32_t range = in.u32();
      if (range > max_range) throw Bad{};
      e.range = static_cast<std::int32_t>(range);
      Entry &entry = db->space_.add_entry(e.name);
      e.entry = &entry;
      const std::size_t values = in.count(8);
      entry.values.reserve(values);
      for (std::size_t v = 0; v < values; ++v) {
        const std::int32_t id = in.i32();
        const std::string_view value = in.str();
        // Attribute ids count from 1: with three attributes, 1 to 3 are accepted and 0 and 4
        // refused.
        if (id < 1 || static_cast<std::size_t>(id) > attribute_count || has_zero(value)) throw Bad{};
        if (!entry.values.emplace(id, std::string(value)).second) throw Bad{};
      }
      e.places.resize(in.count(12));
      for (AttributePlace &place : e.places) {
        place.name = std::string(in.str());
        place.line = in.i32();
        place.column = in.i32();
      }
      const std::uint32_t description = in.u32();
      if (description >= descriptions.size()) throw Bad{};
      // Entries with the same place share one Description object.
      e.description = descriptions[description];
      // What follows from the tree is worked out again, as the readers do,
      // rather than trusted.
      e.effective_content = e.content;
      // Starts from the entry's own choice; where that is none, the parent's effective value
      // replaces it below. The parent is finished already, so a choice passes down through any
      // number of levels.
      e.effective_describer = e.describer;
      if (e.parent != no_parent) {
        DatabaseEntry &up = db->entries_[e.parent];
        e.depth = up.depth + 1;
        if (e.describer == Describer::none) e.effective_describer = up.effective_describer;
        if (e.content == Content::any) e.effective_content = up.effective_content;
        else if (up.effective_content != Content::any && up.effective_content != e.content) throw Bad{};
        // Below an entry that adds, every entry must add too, and an entry without a parent may
        // not add at all.
        if (up.adds && !e.adds) throw Bad{};
        if (e.adds) up.has_additions = true;
        else up.has_children = true;
      } else if (e.adds) {
        throw Bad{};
      }
      e.kind_has_text = e.description->has_text();
      // Tested against the effective content, so an entry may take its text content from its
      // parent.
      if (e.kind_has_text && e.effective_content != Content::text) throw Bad{};
    }
    // Waits until all entries are read, since children come after their parent. An entry with
    // additions alone does not pass, because those set has_additions and not has_children.
    for (const DatabaseEntry &e : db->entries_)
      if (e.gate && !e.has_children) throw Bad{};
    if (!names_unique(db->entries_)) throw Bad{};
    // Needs the finished entries: the groups are laid out from the tree, and positions are checked
    // against it.
    db->index_parts_ = read_index(in, *db);
    // Bytes left over mean that the input is not what encode wrote, even if each part was read
    // without a fault.
    if (!in.done()) throw Bad{};
    return db;
  }
};

std::string encode_database(const Database &db) { return CompiledCodec::encode(db); }

std::unique_ptr<Database> decode_database(std::span<const unsigned char> bytes) {
  // Only Bad becomes null; other exceptions, such as std::bad_alloc, pass on to the caller.
  try {
    return CompiledCodec::decode(bytes);
  } catch (const Bad &) {
    return nullptr;
  }
}

}  // namespace host
