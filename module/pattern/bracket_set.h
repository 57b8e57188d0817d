// Reading a bracket set: the one reader of the matching rules for sets, used
// by every walk and by the compiler.
//
// Contract: the cursor stands just after the '['; take() gives the next
// pattern byte (0 at the text's end, where it stays) and moves past it. The
// set is read for one byte s of the name, a member at a time:
//   - the text's end: the set is unclosed (-1);
//   - ']': the set ends; a hit when some member took s, a miss otherwise;
//   - '-': a range. When the lower bound (the last ordinary member, none at
//     first) is at most s, the next byte is its upper bound and is consumed,
//     even a ']', and s at most that bound is a hit; otherwise nothing is
//     consumed and the byte after the '-' is read as the next member. A range
//     leaves the lower bound as it was;
//   - any other byte: an ordinary member, the new lower bound, a hit when it
//     is s.
// So the set's extent can depend on s: a range may take the ']' that would
// otherwise close it. On a hit the cursor is left just after the set's ']'.
#pragma once

namespace fns {

enum set_result { set_miss = 0, set_hit = 1, set_unclosed = -1, set_reading = 2 };

// Above every byte, so that a '-' right after '[' never forms a range.
constexpr int no_lower_bound = 32767;

class set_reader {
 public:
  explicit set_reader(unsigned char s) : s_(s) {}
  // Going on with a reading that stopped between members, where a range
  // would or would not be taken; hits before are the caller's.
  set_reader(unsigned char s, bool range_taken) : s_(s), lower_(range_taken ? 0 : no_lower_bound) {}

  // Reads one member; set_reading while the set goes on.
  template <class Cursor>
  set_result step(Cursor &cursor) {
    const unsigned char m = cursor.take();
    if (m == '\0') return set_unclosed;
    if (m == ']') return hits_ > 0 ? set_hit : set_miss;
    if (m == '-') {
      if (lower_ <= s_) {
        const unsigned char upper = cursor.take();
        if (upper == '\0') return set_unclosed;
        if (s_ <= upper) ++hits_;
      }
      return set_reading;
    }
    lower_ = m;
    if (m == s_) ++hits_;
    return set_reading;
  }

  // What the rest of the reading depends on, besides the text left.
  bool range_would_be_taken() const { return lower_ <= s_; }
  int hits() const { return hits_; }

 private:
  unsigned char s_;
  int hits_ = 0;
  int lower_ = no_lower_bound;
};

// Reads a whole set for byte s.
template <class Cursor>
set_result read_bracket_set(Cursor &cursor, unsigned char s) {
  set_reader reader{s};
  for (;;) {
    const set_result r = reader.step(cursor);
    if (r != set_reading) return r;
  }
}

// The ']' that the group scan pairs with the '[' at open: the first ']'
// after it, the byte right after the '[' included (so `[]` is a whole set);
// null when the text ends first. Every walk stops only where this scan
// would: right after such a ']', or after one byte outside a set.
inline const unsigned char *scan_set_close(const unsigned char *open) {
  const unsigned char *close = open + 1;
  while (*close != ']') {
    if (*close == '\0') return nullptr;
    ++close;
  }
  return close;
}

// The ']' closing the set opening at open when its extent is the same for
// every byte tested: no range can take that ']', since no '-' other than
// the set's first member comes right before it. Null when the set is
// unclosed or a range could stretch it.
inline const unsigned char *fixed_set_end(const unsigned char *open) {
  const unsigned char *close = scan_set_close(open);
  if (close == nullptr || (close - 1 > open + 1 && close[-1] == '-')) return nullptr;
  return close;
}

// A cursor over plain pattern text.
struct text_cursor {
  const unsigned char *p;
  unsigned char take() {
    const unsigned char b = *p;
    if (b != '\0') ++p;
    return b;
  }
};

}  // namespace fns
