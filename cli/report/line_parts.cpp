/*
 * Builds the text around a kind from the options, with print0 deciding both separator and line
 * end.
 */
#include "cli/report/line_parts.h"

#include "cli/read/inspect.h"
#include "cli/report/printable.h"

namespace cli {

std::string_view shown_name(std::string_view file) { return is_standard_input(file) ? "/dev/stdin" : file; }

void append_name_prefix(std::string &out, const Options &options, std::string_view file) {
  if (options.brief) return;
  append_printable(out, shown_name(file));
  // For "a" and ":", print0 1 gives a, NUL, colon, space; 2 stops after the NUL.
  if (options.print0 > 0) out += '\0';
  if (options.print0 < 2) {
    out += options.separator;
    out += ' ';
  }
}

char line_end(const Options &options) { return options.print0 >= 2 ? '\0' : '\n'; }

}  // namespace cli
