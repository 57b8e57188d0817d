/*
 * Looks up libarchive's functions by name at run time and hands them out as one shared table of
 * typed pointers, either complete or not at all.
 */
#include "cli/read/archive_calls.h"

#include <dlfcn.h>

#include <optional>

namespace cli {
namespace {

// Call is deduced from the field, so the address takes the type libarchive's header declares;
// nothing ties the name to that field except the pairing at the call.
template <class Call>
bool bind(void *library, const char *name, Call &call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

std::optional<ArchiveCalls> load() {
  // Kept loaded for the rest of the run: the calls stay valid.
  void *library = dlopen(FNS_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  ArchiveCalls c{};
  // A field added to ArchiveCalls needs its own bind here, or it stays null while bound is true.
  const bool bound =
      bind(library, "archive_read_new", c.read_new) && bind(library, "archive_read_free", c.read_free) &&
      bind(library, "archive_set_error", c.set_error) && bind(library, "archive_errno", c.error_number) &&
      bind(library, "archive_read_support_filter_gzip", c.filter_gzip) &&
      bind(library, "archive_read_support_filter_compress", c.filter_compress) &&
      bind(library, "archive_read_support_filter_bzip2", c.filter_bzip2) &&
      bind(library, "archive_read_support_filter_xz", c.filter_xz) &&
      bind(library, "archive_read_support_filter_zstd", c.filter_zstd) &&
      bind(library, "archive_read_support_filter_lzma", c.filter_lzma) &&
      bind(library, "archive_read_append_filter", c.append_filter) &&
      bind(library, "archive_read_support_format_raw", c.format_raw) &&
      bind(library, "archive_read_support_format_empty", c.format_empty) &&
      bind(library, "archive_read_open", c.read_open) && bind(library, "archive_filter_code", c.filter_code) &&
      bind(library, "archive_filter_count", c.filter_count) &&
      bind(library, "archive_read_next_header", c.next_header) && bind(library, "archive_read_data", c.read_data);
  // Dropping a partly filled table lets callers test one pointer instead of each field.
  if (!bound) return std::nullopt;
  return c;
}

}  // namespace

const ArchiveCalls *archive_calls() {
  // A failed load is remembered too: later calls return null without trying dlopen again.
  static const std::optional<ArchiveCalls> calls = load();
  return calls ? &*calls : nullptr;
}

}  // namespace cli
