/*
 * Picks the form of a pattern and, for the general form alone, runs the compiler to learn whether
 * its automaton can be built, without keeping the result.
 */
#include "module/entry/pattern_check.h"

#include "module/pattern/pattern_compiler.h"
#include "module/pattern/spellings.h"

namespace fns {

pattern_form chosen_form(const unsigned char *pattern, std::size_t &spellings) {
  spellings = 0;
  pattern_form form = classify_pattern(pattern);
  // A size of 0 means the groups are not spelled out, so spellings is nonzero only when
  // form_flat_groups is returned.
  if (form == form_flat_groups && (spellings = spellings_size(pattern)) == 0) form = form_general;
  return form;
}

pattern_verdict check_pattern(const unsigned char *pattern, std::size_t length) {
  std::size_t spellings = 0;
  if (chosen_form(pattern, spellings) != form_general) return pattern_accepted;
  pattern_compiler compiler;
  switch (compiler.compile(pattern, length, extra_state_budget)) {
    case pattern_compiler::compiled:
      return pattern_accepted;
    case pattern_compiler::refused:
      return pattern_too_many_states;
    case pattern_compiler::out_of_memory:
      break;
  }
  return pattern_no_memory;
}

}  // namespace fns
