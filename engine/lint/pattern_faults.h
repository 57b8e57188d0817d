// Patterns that can never be well-formed. The module takes a malformed
// pattern (an unclosed bracket set or brace group) for a match, so such an
// entry's name test passes for every name that gets as far as the fault,
// whatever follows: '*.[ch' takes every name with a '.' in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct PatternFault {
  std::size_t at;    // the byte of the pattern where it starts
  std::string what;  // a sentence for a person
};

// Found only where it is plain: a '[' that no ']' follows, or a '{' that the
// group scan cannot close behind sets whose extent cannot vary. A set that is
// unclosed only for some bytes (a range taking its ']') is not reported.
std::optional<PatternFault> never_well_formed(std::string_view pattern);

}  // namespace host
