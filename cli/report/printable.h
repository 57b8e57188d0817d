// File names and link targets as text lines show them, and as JSON keeps
// them: names are bytes, and need be neither UTF-8 nor printable.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Appends text with every byte that is not part of a printable UTF-8
// character written as \ooo, as file(1) writes unprintable bytes: control
// bytes, DEL, C1 controls, the line and paragraph separators, the bidi
// embedding, override and isolate controls (which would reorder the line),
// and bytes of invalid UTF-8. Each file then keeps to one line of the
// output and the line shows what the name is made of.
void append_printable(std::string &out, std::string_view text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool valid_utf8(std::string_view text);

}  // namespace cli
