// The ELF describer on arbitrary bytes: the input is the file, held in
// memory as its whole sample, read with a small budget. Whatever its headers
// claim, a description must end, stay within the file and the budget, and
// name an ELF file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/describe/elf_describer.h"
#include "engine/describe/file_reads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const host::FileReads::Budget budget{.reads = 8, .bytes = 64 * 1024};
  host::FileReads file(std::span<const unsigned char>(data, size), -1, size, budget);
  const auto described = host::describe_elf(file);
  if (described && described->text.rfind("ELF ", 0) != 0)
    std::abort();
  if (file.reads_made() > budget.reads) std::abort();
  return 0;
}
