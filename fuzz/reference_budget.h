// What the plain reference matcher is given in a fuzzer. It backtracks, so
// its time grows with the number of stars, groups and alternatives to the
// power of the name's length: only short texts with few of them reach it,
// where it answers at once. Longer inputs still go to the module, which must
// then finish without a memory error, but have no oracle.
#pragma once

#include <cstddef>
#include <string_view>

namespace fuzz {

constexpr std::size_t reference_length = 40;
constexpr int reference_branches = 8;

inline bool reference_can_take(std::string_view name, std::string_view pattern) {
  if (name.size() > reference_length || pattern.size() > reference_length) return false;
  int branches = 0;
  for (char c : pattern) branches += (c == '*' || c == '{' || c == ',') ? 1 : 0;
  return branches <= reference_branches;
}

}  // namespace fuzz
