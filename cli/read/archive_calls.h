// libarchive, loaded the first time -z needs it rather than when the program
// starts: it brings a dozen libraries (libxml2, ICU, every compressor) that a
// run without -z would load for nothing.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace cli {

struct ArchiveCalls {
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_free) read_free;
  decltype(&archive_set_error) set_error;
  decltype(&archive_errno) error_number;
  decltype(&archive_read_support_filter_gzip) filter_gzip;
  decltype(&archive_read_support_filter_compress) filter_compress;
  decltype(&archive_read_support_filter_bzip2) filter_bzip2;
  decltype(&archive_read_support_filter_xz) filter_xz;
  decltype(&archive_read_support_filter_zstd) filter_zstd;
  decltype(&archive_read_support_filter_lzma) filter_lzma;
  decltype(&archive_read_append_filter) append_filter;
  decltype(&archive_read_support_format_raw) format_raw;
  decltype(&archive_read_support_format_empty) format_empty;
  decltype(&archive_read_open) read_open;
  decltype(&archive_filter_code) filter_code;
  decltype(&archive_filter_count) filter_count;
  decltype(&archive_read_next_header) next_header;
  decltype(&archive_read_data) read_data;
};

// The calls, loaded once (safe from several threads); null when the library
// or one of its calls cannot be found, and then nothing is uncompressed.
const ArchiveCalls *archive_calls();

}  // namespace cli
