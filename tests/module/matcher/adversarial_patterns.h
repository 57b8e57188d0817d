// Patterns built to make a matcher slow, shared by the tests and the matcher
// benchmark. rep(s, k) is s repeated k times. Most are built around bracket
// sets whose ']' a range can take (such as `[ab-]`), which can carry the walk
// over a brace into texts of its own.
#pragma once

#include <cstddef>
#include <string>

namespace fns_test {

inline std::string rep(const std::string &piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// A name of n bytes cycling through `bytes`.
inline std::string name_of(const std::string &bytes, std::size_t n) {
  std::string out(n, ' ');
  for (std::size_t i = 0; i < n; ++i) out[i] = bytes[i % bytes.size()];
  return out;
}

// Nested levels whose sets jump a brace for some bytes: texts that differ
// only by how many of the closing braces are still groups' (14 bytes a level).
// (Built by appending: GCC 12 warns falsely on `"*" + std::string`.)
inline std::string family_a(std::size_t d) {
  return std::string("*").append(rep("{,?}[ab-]{[b]", d)).append("x").append(d, '}');
}
// As A, with a star at each level, which keeps every level alive at once
// (16 bytes a level).
inline std::string family_a_star(std::size_t d) {
  return std::string("*").append(rep("{,?}[ab-]{[b]*", d)).append("x").append(d, '}');
}
// As A, with a different letter after each '}': 2^(d+1) distinct texts.
inline std::string family_m(std::size_t d) {
  std::string tail;
  for (std::size_t i = 0; i < d; ++i) {
    tail += '}';
    tail += static_cast<char>('A' + i % 26);
  }
  return std::string("*").append(rep("{,?}[ab-]{[b]", d)).append("x").append(tail);
}
// Stars before sets that read on to the pattern's end for some bytes.
inline std::string family_b(std::size_t k) { return rep("*[hz-]", k).append("]x"); }
// A set that jumps into a group of k empty alternatives.
inline std::string family_c(std::size_t k) { return std::string("[ab-]{]*{").append(k, ',').append("}x}"); }
// A set that jumps into a run of k stars.
inline std::string family_s(std::size_t k) { return std::string("[ab-]{]").append(k, '*').append("x}"); }
// A long set before five empty groups (32 spellings).
inline std::string family_d(std::size_t z) {
  return std::string("*[").append(z, 'z').append("a]b*c").append(rep("{,}", 5));
}
// A run of stars before an unclosed set.
inline std::string family_e(std::size_t k) { return std::string(k, '*').append("b["); }

}  // namespace fns_test
