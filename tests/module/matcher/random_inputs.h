// Random names and patterns made of the bytes the matcher gives meaning to,
// for differential runs against the reference matcher.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace fns_test {

// Pattern bytes: every construct's bytes, and few letters so that they meet.
inline constexpr std::string_view pattern_bytes = "**??[[]]--!{{}},,abc";
// Name bytes: letters, the pattern's own bytes, and high bytes, which sit on
// the far side of every range bound the pattern can spell.
inline constexpr std::string_view name_bytes = "aaabbbccc]-!{},*?[\xff\x80";

class random_inputs {
 public:
  explicit random_inputs(uint32_t seed) : engine_(seed) {}

  std::string text(std::string_view alphabet, std::size_t max_length) {
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out(length(engine_), ' ');
    for (char &c : out) c = alphabet[pick(engine_)];
    return out;
  }
  std::string pattern(std::size_t max_length) { return text(pattern_bytes, max_length); }
  std::string name(std::size_t max_length) { return text(name_bytes, max_length); }

  // A name made to fit the pattern: its literal bytes, with the wildcards
  // replaced at random, so that matches are not rare.
  std::string name_like(const std::string &pattern) {
    std::string out;
    std::uniform_int_distribution<int> coin(0, 3);
    for (char c : pattern) {
      if (c == '*') {
        for (int k = coin(engine_); k > 0; --k) out += name_bytes[static_cast<std::size_t>(coin(engine_))];
      } else if (c == '?' || c == '[') {
        out += "ab-]"[coin(engine_)];
      } else if (c != '{' && c != '}' && c != ',' && coin(engine_) != 0) {
        out += c;
      }
    }
    return out;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace fns_test
