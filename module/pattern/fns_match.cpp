// The matcher's entry points. Each form of pattern goes to the walk that
// match uses for it, so that a direct call answers exactly as an entry does.
#include "module/pattern/fns_match.h"

#include <cstdint>
#include <cstring>

#include "module/pattern/compiled_pattern.h"
#include "module/memory/heap_array.h"
#include "module/pattern/one_restart_walk.h"
#include "module/pattern/pattern_form.h"
#include "module/pattern/pattern_compiler.h"
#include "module/pattern/spellings.h"

namespace fns {
namespace {

int match_spelled(const unsigned char *string, const unsigned char *pattern, std::size_t listed) {
  heap_array<unsigned char> spellings;
  if (!spellings.assign(listed, 0)) return 0;  // a failure to look is no match
  write_spellings(pattern, spellings.data());
  return spellings_match(string, spellings.data());
}

// Through the compiled automaton, made for the call with build's budgets, so
// that a direct call costs no more than build does: a pattern build refuses
// is an error here (-1).
int fns_match_compiled(const char *string, const char *pattern) {
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  pattern_compiler compiler;
  switch (compiler.compile(p, std::strlen(pattern), extra_state_budget)) {
    case pattern_compiler::compiled:
      break;
    case pattern_compiler::refused:
      return -1;
    case pattern_compiler::out_of_memory:
      return 0;
  }
  heap_array<uint32_t> program;  // uint32_t keeps it aligned for the header
  if (!program.assign((compiler.size() + sizeof(uint32_t) - 1) / sizeof(uint32_t), 0)) return 0;
  compiler.write(program.data());
  return automaton_walk(*reinterpret_cast<const compiled_pattern *>(program.data()),
                        reinterpret_cast<const unsigned char *>(string));
}

}  // namespace

int fns_match(const char *string, const char *pattern) {
  const auto *s = reinterpret_cast<const unsigned char *>(string);
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  switch (classify_pattern(p)) {
    case form_literal:
      return std::strcmp(string, pattern) == 0 ? 1 : 0;
    case form_plain:
      return one_restart_walk(s, p);
    case form_flat_groups:
      if (const std::size_t listed = spellings_size(p); listed != 0) return match_spelled(s, p, listed);
      break;
    case form_general:
      break;
  }
  return fns_match_compiled(string, pattern);
}

}  // namespace fns
