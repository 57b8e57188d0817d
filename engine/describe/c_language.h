// Whether C source holds C++, by the words that open its lines in its
// first 8 KiB, as file(1) tells them: `namespace NAME`, `template <`,
// `using ...`, and the access labels and `virtual` after any indentation.
// A C header and a C++ header share the suffix .h; these words are what
// only C++ writes at the start of a line.
#pragma once

#include <cstddef>
#include <span>

namespace host {

// How far into the text the words are looked for.
inline constexpr std::size_t c_language_window = 8192;

bool holds_cplusplus(std::span<const unsigned char> text);

}  // namespace host
