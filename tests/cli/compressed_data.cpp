/*
 * Compresses a buffer in memory by passing it through one libarchive filter as the single entry of
 * a raw-format archive. The raw format adds no headers of its own, so the result is the filter's
 * stream alone.
 */
#include "tests/cli/compressed_data.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace cli_test {

std::string compressed(std::string_view data, int filter) {
  const std::unique_ptr<struct archive, int (*)(struct archive *)> a(archive_write_new(), archive_write_free);
  // The room is fixed up front, 4296 bytes for 100 of input; a stream that outgrows it makes a
  // write or the close fail, which throws.
  std::string out(data.size() * 2 + 4096, '\0');
  std::size_t used = 0;
  if (archive_write_add_filter(a.get(), filter) != ARCHIVE_OK || archive_write_set_format_raw(a.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
      archive_write_open_memory(a.get(), out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a.get()));
  // The raw format takes exactly one entry, and it must be a regular file.
  const std::unique_ptr<struct archive_entry, void (*)(struct archive_entry *)> entry(archive_entry_new(),
                                                                                       archive_entry_free);
  archive_entry_set_pathname(entry.get(), "data");
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
  if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
      (!data.empty() && archive_write_data(a.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size())) ||
      archive_write_close(a.get()) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a.get()));
  // The count is final only after the close, which flushes what the filter still holds.
  out.resize(used);
  // gzip stores the time it ran, which the line shows: zeroed, the time is
  // left out and the line is the same on every day.
  if (filter == ARCHIVE_FILTER_GZIP && out.size() >= 8) out.replace(4, 4, 4, '\0');
  return out;
}

}  // namespace cli_test
