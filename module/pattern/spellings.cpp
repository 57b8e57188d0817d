// Flat brace groups, spelled out. When every bracket set has a fixed extent
// and the groups are flat, the pattern stands for the few plain patterns made
// by choosing one alternative per group, and it matches when one of them
// does. build writes them all into the block once, so that match only walks
// them.
//
// Empty alternatives spell out exactly, unless a spelling ends in a star
// that a group follows in the pattern (classify_pattern leaves those to the
// general walk).
#include "module/pattern/spellings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module/pattern/bracket_set.h"
#include "module/pattern/compiled_pattern.h"
#include "module/pattern/name_filter.h"
#include "module/pattern/pattern_form.h"
#include "module/pattern/one_restart_walk.h"

namespace fns {
namespace {

struct group {
  const unsigned char *open;   // its '{'
  const unsigned char *close;  // its '}'
  const unsigned char *begin;  // the chosen alternative
  const unsigned char *end;    // the ',' or '}' after it
};

// The ',' or '}' that ends the alternative starting at p; null when the text
// ends first, which a pattern of this form never does.
const unsigned char *alternative_end(const unsigned char *p) {
  for (; p != nullptr && *p != '\0'; ++p) {
    if (*p == ',' || *p == '}') return p;
    if (*p == '[') p = fixed_set_end(p);
  }
  return nullptr;
}

// The spellings of a flat-groups pattern, one at a time.
class speller {
 public:
  // Finds the groups, each on its first alternative. The pattern is checked
  // again on the way, so that one of another form is refused, not misread.
  // cppcheck-suppress uninitMemberVar
  explicit speller(const unsigned char *pattern) : pattern_(pattern) {  // NOLINT(cppcoreguidelines-pro-type-member-init)
    const unsigned char *p = pattern;
    for (; *p != '\0'; ++p) {
      if (*p == '[') {
        p = fixed_set_end(p);
        if (p == nullptr) return;
      } else if (*p == '{') {
        if (count_ == flat_max_groups) return;
        group &g = groups_[count_++];
        g.open = p;
        g.begin = p + 1;
        g.end = alternative_end(g.begin);
        g.close = g.end;
        while (g.close != nullptr && *g.close != '}') g.close = alternative_end(g.close + 1);
        if (g.close == nullptr) return;
        p = g.close;
      }
    }
    end_ = p;
  }

  // False for a pattern not of this form.
  bool valid() const { return end_ != nullptr; }
  // No spelling is longer than the pattern.
  std::size_t pattern_length() const { return static_cast<std::size_t>(end_ - pattern_); }

  // Writes the current spelling and its terminator; returns the terminator.
  unsigned char *spell(unsigned char *out) const {
    const unsigned char *from = pattern_;
    for (int g = 0; g < count_; ++g) {
      out = copy(from, groups_[g].open, out);
      out = copy(groups_[g].begin, groups_[g].end, out);
      from = groups_[g].close + 1;
    }
    out = copy(from, end_, out);
    *out = '\0';
    return out;
  }

  // Whether the current spelling ends in a '*' that, in the pattern, a group
  // follows: the spelling's last byte comes from its last non-empty piece, and
  // only the last group's alternative and the text after it are not followed
  // by a group.
  bool ends_in_star_before_group() const {
    if (count_ == 0 || end_ != groups_[count_ - 1].close + 1) return false;  // text after the last group
    if (groups_[count_ - 1].end != groups_[count_ - 1].begin) return false;
    for (int g = count_ - 1; g >= 0; --g) {
      const unsigned char *from = g == 0 ? pattern_ : groups_[g - 1].close + 1;
      if (groups_[g].open != from) return groups_[g].open[-1] == '*';  // the text before group g
      if (g > 0 && groups_[g - 1].end != groups_[g - 1].begin) return groups_[g - 1].end[-1] == '*';
    }
    return false;
  }

  // Moves to the next spelling, the last group's choice moving fastest;
  // false after the last one.
  bool next() {
    for (int g = count_ - 1; g >= 0; --g) {
      if (*groups_[g].end == ',') {
        groups_[g].begin = groups_[g].end + 1;
        groups_[g].end = alternative_end(groups_[g].begin);
        return true;
      }
      groups_[g].begin = groups_[g].open + 1;
      groups_[g].end = alternative_end(groups_[g].begin);
    }
    return false;
  }

 private:
  static unsigned char *copy(const unsigned char *from, const unsigned char *to, unsigned char *out) {
    while (from != to) *out++ = *from++;
    return out;
  }

  const unsigned char *pattern_;
  const unsigned char *end_ = nullptr;
  group groups_[flat_max_groups];
  int count_ = 0;
};

}  // namespace

// Each spelling in the list is a header of three bytes (1 + its literal
// tail, capped at 254; whether '*' and that tail are all of it; its length),
// then its text and terminator. A zero where a header would start ends the
// list.
constexpr uint32_t max_listed_tail = 254;

std::size_t spellings_size(const unsigned char *pattern) {
  speller spellings{pattern};
  unsigned char scratch[inline_length + 1];
  if (!spellings.valid() || spellings.pattern_length() > inline_length) return 0;
  std::size_t size = 1;  // the zero that ends the list
  do {
    size += 3 + static_cast<std::size_t>(spellings.spell(scratch) - scratch) + 1;
  } while (spellings.next());
  return size;
}

bool some_spelling_ends_in_star_before_group(const unsigned char *pattern) {
  speller spellings{pattern};
  if (!spellings.valid()) return true;
  do {
    if (spellings.ends_in_star_before_group()) return true;
  } while (spellings.next());
  return false;
}

void write_spellings(const unsigned char *pattern, unsigned char *out) {
  speller spellings{pattern};
  do {
    unsigned char *text = out + 3;
    const auto length = static_cast<uint32_t>(spellings.spell(text) - text);
    uint32_t tail = literal_tail(text, length);
    const bool decides = tail >= 1 && tail <= max_listed_tail && length == tail + 1 && text[0] == '*';
    if (tail > max_listed_tail) tail = max_listed_tail;  // a shorter tail still has to match
    out[0] = static_cast<unsigned char>(tail + 1);
    out[1] = decides ? 1 : 0;
    out[2] = static_cast<unsigned char>(length);
    out = text + length + 1;
  } while (spellings.next());
  *out = '\0';
}

int spellings_match(const unsigned char *string, const unsigned char *spellings) {
  const auto *name = reinterpret_cast<const char *>(string);
  const std::size_t length = std::strlen(name);
  for (const unsigned char *s = spellings; *s != '\0';) {
    const uint32_t tail = s[0] - 1U;
    const bool decides = s[1] != 0;
    const uint32_t spelled = s[2];
    const unsigned char *text = s + 3;
    s = text + spelled + 1;
    if (tail != 0 && !tail_passes(name, length, reinterpret_cast<const char *>(text), spelled, tail)) continue;
    if (decides || one_restart_walk(string, text) == 1) return 1;
  }
  return 0;
}

}  // namespace fns
