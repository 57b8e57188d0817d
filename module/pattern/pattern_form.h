// What kind of walk a pattern needs, decided from the pattern alone, once per
// entry by build and kept in its match record, so that match goes straight to
// the cheapest walk that is exact for it.
#pragma once

#include <cstdint>

namespace fns {

enum pattern_form : int32_t {
  // Anything else (the compiled automaton, pattern_compiler.h); exact for
  // every pattern.
  form_general = 0,
  // Literal bytes, '?', '*' and bracket sets whose extent cannot depend on the
  // byte tested: every token but '*' consumes exactly one byte.
  form_plain = 1,
  // As plain, plus a few brace groups: flat and closed, and no spelling
  // ending in a '*' that a group follows (module/pattern/spellings.h).
  form_flat_groups = 2,
  // Ordinary bytes only: the name must equal the pattern.
  form_literal = 3,
};

// What the spellings have room for: groups, alternatives in all, and plain
// patterns spelled out by choosing one alternative per group.
constexpr int flat_max_groups = 8;
constexpr int flat_max_alternatives = 32;
constexpr long flat_max_spellings = 32;

pattern_form classify_pattern(const unsigned char *pattern);

}  // namespace fns
