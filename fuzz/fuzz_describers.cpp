// The describers that read a file's own bytes past the sample (JPEG's
// markers, a Debian package's members) and those that read the sample's
// text (Netpbm's and X pixmap's sizes, C++ against C) on arbitrary bytes,
// the input held in memory as the whole file. Whatever the lengths and
// sizes claim, each must end within its budget and say what it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/describe/c_language.h"
#include "engine/describe/deb_describer.h"
#include "engine/describe/file_reads.h"
#include "engine/describe/jpeg_describer.h"
#include "engine/describe/text_image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  {
    host::FileReads file(bytes, -1, size, host::jpeg_budget);
    const auto jpeg = host::describe_jpeg(file);
    if (jpeg && jpeg->rfind("JPEG image data", 0) != 0) std::abort();
    if (file.reads_made() > host::jpeg_budget.reads) std::abort();
  }
  {
    host::FileReads file(bytes, -1, size, host::deb_budget);
    const auto deb = host::describe_deb(file);
    if (deb && deb->rfind("Debian binary package", 0) != 0) std::abort();
    if (file.reads_made() > host::deb_budget.reads) std::abort();
  }
  const auto size_text = host::netpbm_size(bytes);
  if (size_text && size_text->rfind(", size = ", 0) != 0) std::abort();
  const auto values = host::xpm_values(bytes);
  if (values && values->find(" chars/pixel") == std::string::npos) std::abort();
  (void)host::holds_cplusplus(bytes);
  return 0;
}
