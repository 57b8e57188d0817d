// The matcher: each form of pattern goes to the cheapest walk that is exact
// for it. All of them give exactly what the matching rules give.
#include "pattern/fns_match.h"

#include <cstring>

#include "pattern/heap_array.h"
#include "pattern/pattern_compiler.h"
#include "pattern/plain_match.h"
#include "pattern/simple_match.h"

namespace fns {

int fns_match_compiled(const char *string, const char *pattern) {
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  pattern_compiler compiler;
  if (compiler.compile(p, std::strlen(pattern), SIZE_MAX) != pattern_compiler::compiled) return 0;
  heap_array<uint32_t> program;  // uint32_t keeps it aligned for the header
  if (!program.assign((compiler.size() + sizeof(uint32_t) - 1) / sizeof(uint32_t), 0)) return 0;
  compiler.write(program.data());
  return run_compiled(*reinterpret_cast<const compiled_pattern *>(program.data()),
                      reinterpret_cast<const unsigned char *>(string));
}

int fns_match_form(const char *string, const char *pattern, pattern_form form) {
  const auto *s = reinterpret_cast<const unsigned char *>(string);
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  if (form == form_literal) return std::strcmp(string, pattern) == 0 ? 1 : 0;
  if (form == form_plain) return plain_match(s, p);
  if (form == form_flat_groups) {
    const int simple = simple_match(s, p);
    if (simple != not_simple) return simple;
  }
  return fns_match_compiled(string, pattern);
}

int fns_match(const char *string, const char *pattern) {
  return fns_match_form(string, pattern, classify_pattern(reinterpret_cast<const unsigned char *>(pattern)));
}

}  // namespace fns
