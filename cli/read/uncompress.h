// -z: what a compressed file holds. The compression is recognised from the
// sample's leading bytes, and the data are uncompressed by libarchive, in
// this process and only by the formats it handles itself (gzip, bzip2, xz,
// lzma, zstd, compress): never by a helper program it would otherwise run.
#pragma once

#include <string_view>

#include "cli/read/inspect.h"
#include <vector>

namespace cli {

struct Compression {
  const char *name;  // "gzip compressed data", ...
  const char *mime;  // "application/gzip", ...
};

// The compression whose magic the sample starts with, or null.
const Compression *compression_of(const unsigned char *sample, int length);

// Uncompresses up to size bytes of the data whose first `length` bytes are
// head and whose remainder is read from fd (-1: there is none). False when
// the data cannot be uncompressed at all (a corrupt or truncated stream
// that yields nothing); what a stream gave before it broke is kept.
bool uncompress(const unsigned char *head, int length, int fd, int size, SampleBytes &out, int &out_length);

// The name to test the uncompressed data's kind against: the file's own
// with a compression suffix dropped ("notes.txt.gz" -> "notes.txt",
// "a.tgz" -> "a.tar").
std::string_view inner_name(std::string_view name, std::vector<char> &scratch);

}  // namespace cli
