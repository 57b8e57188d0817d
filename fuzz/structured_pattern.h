// Patterns grown from a stream of choices, in the shapes that broke the
// compiled matcher before: groups whose alternatives are copies of a sibling
// with a small change (so that siblings share text, and one may spell the
// inside of another's set), sets that hold braces and commas, empty groups
// and alternatives, sets that a range stretches, stars. The name is made of
// the pattern's own bytes and a few others, so that it often matches.
// Kept small, so that the reference (fuzz/reference_budget.h) can answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class choices {
 public:
  choices(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  // A number below k; 0 once the stream is used up.
  unsigned below(unsigned k) { return at_ < size_ ? data_[at_++] % k : 0; }
  char one_of(std::string_view bytes) { return bytes[below(static_cast<unsigned>(bytes.size()))]; }

 private:
  const uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct structured_case {
  std::string pattern;
  std::string name;
};

class pattern_grower {
 public:
  explicit pattern_grower(choices &c) : c_(c) {}

  structured_case grow() {
    structured_case out;
    out.pattern = text(0);
    const unsigned length = c_.below(13);
    for (unsigned i = 0; i < length; ++i) {
      if (!out.pattern.empty() && c_.below(3) != 0)
        out.name += out.pattern[c_.below(static_cast<unsigned>(out.pattern.size()))];
      else
        out.name += c_.one_of("x]{},ab-");
    }
    return out;
  }

 private:
  static constexpr int deepest = 3;

  std::string text(int depth) {
    std::string out;
    const unsigned items = c_.below(4) + (depth == 0 ? 1 : 0);
    for (unsigned i = 0; i < items; ++i) out += item(depth);
    return out;
  }

  std::string item(int depth) {
    switch (c_.below(12)) {
      case 0: case 1: return std::string(1, c_.one_of("abx"));
      case 2: return "*";
      case 3: return "?";
      case 4: case 5: case 6: return set();
      case 7: case 8: case 9: return depth < deepest ? group(depth) : "x";
      case 10: return std::string(1, c_.one_of("]},-{[,"));  // a stray byte of a construct
      default: return "{}";
    }
  }

  // Members drawn from the bytes that confuse a group scan or form ranges.
  std::string set() {
    std::string out = "[";
    const unsigned members = c_.below(5);
    for (unsigned i = 0; i < members; ++i) out += c_.one_of("{},ab-]x[*");
    if (c_.below(10) != 0) out += ']';
    return out;
  }

  std::string group(int depth) {
    std::vector<std::string> alternatives{text(depth + 1)};
    const unsigned more = c_.below(4);
    for (unsigned k = 0; k < more; ++k) {
      if (c_.below(4) != 0)
        alternatives.push_back(derived(alternatives[c_.below(static_cast<unsigned>(alternatives.size()))]));
      else
        alternatives.push_back(text(depth + 1));
    }
    std::string out = "{";
    for (std::size_t k = 0; k < alternatives.size(); ++k) out += (k == 0 ? "" : ",") + alternatives[k];
    if (c_.below(16) != 0) out += '}';
    return out;
  }

  // A sibling with up to two small changes: a byte dropped (`[{}]` becomes
  // `{}]`), added or replaced, the whole put in a set, a ']' added.
  std::string derived(std::string s) {
    const unsigned changes = c_.below(3);
    for (unsigned k = 0; k < changes; ++k) {
      const unsigned at = c_.below(static_cast<unsigned>(s.size()) + 1);
      switch (c_.below(6)) {
        case 0: if (at < s.size()) s.erase(at, 1); break;
        case 1: s.insert(at, 1, c_.one_of("{}[],]-ax*")); break;
        case 2: if (at < s.size()) s[at] = c_.one_of("{}[],]-ax"); break;
        case 3: s = "[" + s + "]"; break;
        case 4: if (!s.empty()) s.erase(0, 1); break;
        default: s += ']'; break;
      }
    }
    return s;
  }

  choices &c_;
};

}  // namespace fuzz
