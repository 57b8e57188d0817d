// A small tree of files of known kinds, made once per test process in a
// temporary folder and removed at the end.
#pragma once

#include <string>

namespace cli_test {

struct Tree {
  std::string root;
  std::string path(const std::string &name) const { return root + "/" + name; }
};

// Made on first use. Holds: image.png (a PNG header), notes.gz (a gzip
// stream), prog (a position-independent program of the build), lib (the
// module, a shared library), fixed (a fixed-address program), object (a
// relocatable object), tool (a '#!/bin/sh' script), bundle.tar (a
// one-member tar archive), empty (no bytes), empty.c (no bytes, but a name
// the database knows), binary.c (binary bytes under a C source's name), blob
// (a line of ASCII text no magic test knows), dir/ (a
// directory holding nested.gz, a gzip header), link (a symbolic link to
// image.png), dirlink (a link to dir), dangling (a link to nothing), fifo,
// socket, and kinds.toml (a small database, see the .cpp).
//
// What the built-in database calls a '#!/bin/sh' script.
inline constexpr const char *shell_script = "POSIX shell script, ASCII text executable";
// What file(1) calls image.png and notes.gz, as the built-in database
// describes them too.
inline constexpr const char *image_png_kind = "PNG image data, 1 x 1, 8-bit/color RGBA, non-interlaced";
inline constexpr const char *notes_gz_kind = "gzip compressed data, max compression, from Unix, original size modulo 2^32 3";
const Tree &tree();

// Writes a file under the tree and returns its path.
std::string write_file(const std::string &name, const std::string &content);

}  // namespace cli_test
