// The sizes that image formats written as text keep in their header, in
// decimal: Netpbm's width and height after its magic (comments between),
// and an X pixmap's first string ("16 16 2 1": width, height, colours,
// characters per pixel). file(1) shows them; the sample holds them.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace host {

// ", size = 72 x 27" for a Netpbm header at the start of the sample.
std::optional<std::string> netpbm_size(std::span<const unsigned char> sample);

// "16 x 16 x 2, 1 chars/pixel" from an X pixmap's first line that opens
// with a quote.
std::optional<std::string> xpm_values(std::span<const unsigned char> sample);

}  // namespace host
