// What an ELF file's own headers and notes say, in the words file(1) uses:
// "ELF 64-bit LSB pie executable, x86-64, version 1 (SYSV), dynamically
// linked, interpreter /lib64/ld-linux-x86-64.so.2, BuildID[sha1]=...,
// for GNU/Linux 3.2.0, stripped". The program headers tell how the file is
// linked and where its interpreter, dynamic section and notes lie; the
// dynamic section tells a program (DF_1_PIE) from a shared object; the
// section headers tell whether symbols and debugging information are kept.
//
// Everything is read through a FileReads, within its budget, and every
// offset, size and count comes from the file: each is checked before use,
// every loop is bounded, and a header that does not hold together ends the
// description where it stops making sense (the database entry's own kind
// then stands when not even the ELF header can be read).
#pragma once

#include <optional>
#include <string>

#include "engine/describe/file_reads.h"

namespace host {

struct ElfDescription {
  std::string text;  // the whole line
  const char *mime;  // the type that goes with the object's type
  // The kind without what is the file's own (build IDs, paths, versions):
  // "ELF 64-bit LSB pie executable", which --summary counts.
  std::string kind;
  // What the ELF header alone says after the kind: ", x86-64, version 1
  // (SYSV)" (what is left with -e elf).
  std::string header;
};

// Null when the file does not start with a whole ELF header of a known
// class and byte order, or its object type is none of relocatable,
// executable, shared object and core file.
std::optional<ElfDescription> describe_elf(FileReads &file);

// What one ELF file may cost: its dynamic section and section headers lie
// far on, and an object may have thousands of sections.
inline constexpr FileReads::Budget elf_budget{.reads = 32, .bytes = 2 * 1024 * 1024};

}  // namespace host
