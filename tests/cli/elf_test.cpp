// ELF files told apart by their headers with the built-in database: the
// class and byte order choose how e_type is read, and a shared object is a
// position-independent executable when its second program header is the
// interpreter's and the interpreter's path lies in the first 4 KiB. The
// files here are made by hand, so that each field can be set on its own;
// the real programs of the build are in classify_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

constexpr uint16_t et_rel = 1, et_exec = 2, et_dyn = 3, et_core = 4;
constexpr uint32_t pt_load = 1, pt_interp = 3, pt_phdr = 6;

struct Header {
  int bits = 64;
  bool lsb = true;
  uint16_t type = et_dyn;
  uint64_t phoff = 0;              // 0: right after the ELF header
  uint32_t second_type = pt_interp;  // the second program header's type
  uint64_t interp_offset = 0x318;    // and its p_offset
};

// An ELF header and two program headers, in the header's class and order.
std::string make_elf(const Header &h) {
  const bool wide = h.bits == 64;
  const uint64_t header_size = wide ? 64 : 52, entry_size = wide ? 56 : 32;
  const uint64_t phoff = h.phoff == 0 ? header_size : h.phoff;
  std::string bytes(phoff + 2 * entry_size, '\0');
  const auto put = [&](uint64_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (h.lsb ? i : width - 1 - i);
      bytes[at + static_cast<uint64_t>(i)] = static_cast<char>((value >> shift) & 0xff);
    }
  };
  bytes.replace(0, 4, "\177ELF");
  bytes[4] = static_cast<char>(wide ? 2 : 1);
  bytes[5] = static_cast<char>(h.lsb ? 1 : 2);
  bytes[6] = 1;
  put(16, h.type, 2);
  put(18, 62, 2);  // e_machine
  put(20, 1, 4);   // e_version
  put(wide ? 32 : 28, phoff, wide ? 8 : 4);
  put(wide ? 54 : 42, entry_size, 2);
  put(wide ? 56 : 44, 2, 2);
  put(phoff, pt_phdr, 4);
  put(phoff + entry_size, h.second_type, 4);
  put(phoff + entry_size + (wide ? 8 : 4), h.interp_offset, wide ? 8 : 4);
  return bytes;
}

struct ElfCase {
  const char *what;
  Header header;
  const char *name;
  const char *mime;
};

const ElfCase elf_cases[] = {
    {"64-bit relocatable", {.type = et_rel}, "ELF 64-bit LSB relocatable", "application/x-object"},
    {"64-bit executable", {.type = et_exec}, "ELF 64-bit LSB executable", "application/x-executable"},
    {"64-bit core file", {.type = et_core}, "ELF 64-bit LSB core file", "application/x-coredump"},
    {"64-bit program", {}, "ELF 64-bit LSB pie executable", "application/x-pie-executable"},
    // The C library can be run: it has an interpreter, but its path lies far on.
    {"64-bit library that can be run",
     {.interp_offset = 0x1a1b10},
     "ELF 64-bit LSB shared object",
     "application/x-sharedlib"},
    {"64-bit library", {.second_type = pt_load, .interp_offset = 0}, "ELF 64-bit LSB shared object",
     "application/x-sharedlib"},
    {"program headers elsewhere", {.phoff = 128}, "ELF 64-bit LSB shared object", "application/x-sharedlib"},
    {"interpreter at 4095", {.interp_offset = 4095}, "ELF 64-bit LSB pie executable", "application/x-pie-executable"},
    {"interpreter at 4096", {.interp_offset = 4096}, "ELF 64-bit LSB shared object", "application/x-sharedlib"},
    {"64-bit big-endian program", {.lsb = false}, "ELF 64-bit MSB pie executable", "application/x-pie-executable"},
    {"64-bit big-endian library that can be run",
     {.lsb = false, .interp_offset = 0x10000},
     "ELF 64-bit MSB shared object",
     "application/x-sharedlib"},
    {"64-bit big-endian executable", {.lsb = false, .type = et_exec}, "ELF 64-bit MSB executable",
     "application/x-executable"},
    {"32-bit program", {.bits = 32}, "ELF 32-bit LSB pie executable", "application/x-pie-executable"},
    {"32-bit library that can be run", {.bits = 32, .interp_offset = 0x8830}, "ELF 32-bit LSB shared object",
     "application/x-sharedlib"},
    {"32-bit relocatable", {.bits = 32, .type = et_rel}, "ELF 32-bit LSB relocatable", "application/x-object"},
    {"32-bit big-endian executable", {.bits = 32, .lsb = false, .type = et_exec}, "ELF 32-bit MSB executable",
     "application/x-executable"},
    {"32-bit big-endian core file", {.bits = 32, .lsb = false, .type = et_core}, "ELF 32-bit MSB core file",
     "application/x-coredump"},
    {"32-bit big-endian program", {.bits = 32, .lsb = false, .interp_offset = 0x154}, "ELF 32-bit MSB pie executable",
     "application/x-pie-executable"},
    // An object type no child knows: the ELF entry itself names the file.
    {"unknown object type", {.type = 0xfe00}, "ELF", "application/octet-stream"},
};

TEST(Elf, KindsAreToldApartByTheHeaderWhateverTheName) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < std::size(elf_cases); ++i)
    files.push_back(write_file("elf-" + std::to_string(i), make_elf(elf_cases[i].header)));
  auto args = files;
  args.insert(args.begin(), "-b");
  const Outcome names = classify(args);
  ASSERT_EQ(names.status, 0) << names.err;
  args.insert(args.begin(), "--mime-type");
  const Outcome mimes = classify(args);
  const auto name_lines = lines(names.out), mime_lines = lines(mimes.out);
  ASSERT_EQ(name_lines.size(), files.size());
  ASSERT_EQ(mime_lines.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(name_lines[i], elf_cases[i].name) << elf_cases[i].what;
    EXPECT_EQ(mime_lines[i], elf_cases[i].mime) << elf_cases[i].what;
  }
}

TEST(Elf, AnElfFileUnderATextNameIsStillElf) {
  // Magic kinds come first: a name the text entries know does not matter.
  const std::string path = write_file("looks-like.c", make_elf({.type = et_exec}));
  EXPECT_EQ(classify({"-b", path}).out, "ELF 64-bit LSB executable\n");
}

}  // namespace
}  // namespace cli_test
