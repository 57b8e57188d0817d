// The match record: what build makes of an entry's attributes, and all that
// match needs. It sits at the start of the block handed to the host, followed
// by the texts it points into, so the block must stay where it was allocated.
//
// The block's layout, described here and only here (docs/ and the other
// headers point to this comment): one malloc'd piece the host frees with
// free(), in the byte order of the machine that built it, which is the
// machine that matches with it:
//   match_record (below)
//   the pattern and its terminator                    (when there is one)
//   the converted string match text and its terminator (magic_string only)
//   form_flat_groups: the spellings, one after another: each a header of
//     three bytes (1 + its literal tail, capped at 254; whether '*' and that
//     tail are all of it; its length), then its text and terminator; a zero
//     where a header would start ends the list (module/pattern/spellings.h)
//   form_general: at the next 4-byte boundary, the compiled automaton
//     (module/pattern/compiled_pattern.h gives its types):
//       compiled_pattern
//       program_state states[state_count]
//       uint32_t extra[extra_count]: group edges (state numbers), set
//         bitmaps (8 words, bit b for byte b), set outcomes by runs of bytes,
//         or for a set with many runs its shared table's root entry and the
//         bitmap of the bytes it takes; then the nodes of the shared tables
//         (4 words each), then the end map (a state number for each place a
//         set's reading ends at, from end_map on)
// The length build reports is exactly up to the end of the last of them.
#pragma once

#include <cstdint>

#include "module/pattern/compiled_pattern.h"
#include "module/pattern/name_filter.h"

namespace fns {

enum magic_type : int32_t {
  magic_none = 0,
  magic_byte = 1,
  magic_short = 2,
  magic_long = 3,
  magic_string = 4,
};

enum magic_operator : int32_t {
  op_equal = 0,      // '=' or no operator character
  op_at_most = 1,    // '>': the file's value is not greater than the entry's
  op_at_least = 2,   // '<': the file's value is not less than the entry's
  op_all_bits = 3,   // '&': every bit of the entry's value is set in the file's
  op_differs = 4,    // '^'
};

struct match_record {
  const char *pattern;  // base-name pattern inside the block, or null
  int32_t offset;
  magic_type type;
  uint32_t mask;        // 0: no mask; numeric types only
  union {
    uint32_t number;             // numeric types
    const unsigned char *text;   // magic_string: converted text inside the block
  } value;
  magic_operator op;    // numeric types only
  // Lengths of the texts above, measured once here so that match need not.
  uint32_t pattern_length;
  uint32_t text_length;
  pattern_form form;  // which walk the pattern needs
  // What turns most names away before any walk (module/pattern/name_filter.h).
  name_filter filter;
  // For form_flat_groups: the plain patterns it stands for, inside the block
  // (each with its terminator, then an empty text); null otherwise.
  const unsigned char *spellings;
  // For form_general: the compiled automaton, inside the block; null otherwise.
  const compiled_pattern *program;
};

}  // namespace fns
