// ELF files of each family of detail, made by elf_builder.h, with the line
// file(1) gives for each, written down from its output on these very files.
// The ELF describer's test reads them from memory; the classifier's test
// writes them out and reads them past the sample (their far parts lie past
// the first 64 KiB).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/describe/elf_builder.h"

namespace elf_test {

// Pairs a layout with the exact text and MIME type expected for the file it produces. The tests
// pass each layout to build_elf, hand the resulting bytes to the describer and compare both
// strings in full, so a change to a layout or to the builder can change the expected line as well.
// The helpers below make raw note descriptions for the core file case, and elf_cases holds the
// table itself.
struct ElfCase {
  // Printed when a check fails, to tell which case it was.
  const char *what;
  ElfLayout layout;
  const char *line;  // file -b
  const char *mime;  // file --mime-type
};

// build_elf pads up to this offset only when the near part is shorter. As 70000 is a multiple of
// 8, aligning adds nothing and the dynamic section starts exactly there.
constexpr std::uint64_t far_away = 70000;

// A core file's process information (64-bit layout: the command line at 56)
// and auxiliary vector (the ids, and where the program's path and the
// platform's name lie in its memory).
inline std::vector<unsigned char> prpsinfo_64(const std::string &args) {
  // The 136 bytes end with an 80-byte command line: 56 + 80 = 136. Zero filling ends shorter
  // strings.
  std::vector<unsigned char> desc(136, 0);
  // The cap at 80 keeps longer arguments from running past the buffer; exactly 80 characters leave
  // no terminator.
  for (std::size_t i = 0; i < args.size() && i < 80; ++i) desc[56 + i] = static_cast<unsigned char>(args[i]);
  // The program name is fixed, whatever args holds, and has the 16 bytes from 40 up to the command
  // line at 56.
  std::memcpy(desc.data() + 40, "sleep", 5);
  return desc;
}
// Both strings are given as addresses in the core's memory, not as file offsets. The byte order
// has to match the layout's, because build_elf copies a note's description unchanged.
inline std::vector<unsigned char> auxv_64(bool lsb, std::uint64_t execfn, std::uint64_t platform) {
  Writer w(lsb);
  // Real and effective user id, then real and effective group id, then the two addresses; the pair
  // of zeros ends the vector.
  const std::pair<std::uint64_t, std::uint64_t> pairs[] = {{11, 1000}, {12, 0}, {13, 100}, {14, 100},
                                                            {31, execfn}, {15, platform}, {0, 0}};
  for (const auto &[type, value] : pairs) {
    w.append(type, 8);
    w.append(value, 8);
  }
  return {w.bytes.begin(), w.bytes.end()};
}

// Built on the first call and shared afterwards, so the reference stays valid for the rest of the
// run. Designated initializers must follow the order of ElfLayout's fields, and a field left out
// keeps its default: a 64-bit LSB x86-64 file of type et_dyn with sections.
inline const std::vector<ElfCase> &elf_cases() {
  static const std::vector<ElfCase> cases = [] {
    // These tag lists decide two things in the expected lines: DF_1_PIE turns "shared object" into
    // "pie executable", and DT_NEEDED makes the file "dynamically linked" rather than "static-pie
    // linked".
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> program = {{dt_needed, 1}, {dt_flags_1, df_1_pie}};
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> library = {{dt_needed, 1}};
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> static_pie = {{dt_flags_1, df_1_pie}};
    // DT_FLAGS_1 is present but without the PIE bit, so the file stays a shared object.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> self_contained = {{dt_flags_1, df_1_nodelete}};
    const std::string interp = "/lib64/ld-linux-x86-64.so.2";
    std::vector<ElfCase> c;
    // Keep this case first: the truncation test takes elf_cases()[0] and expects fixed offsets
    // that follow from this layout.
    c.push_back({"64-bit program",
                 {.interpreter = interp, .dynamic = true, .dynamic_tags = program,
                  .notes = {build_id(20), abi_tag(true, 3, 2, 0)}, .far = far_away},
                 "ELF 64-bit LSB pie executable, x86-64, version 1 (SYSV), dynamically linked, interpreter "
                 "/lib64/ld-linux-x86-64.so.2, BuildID[sha1]=0102030405060708090a0b0c0d0e0f1011121314, for GNU/Linux "
                 "3.2.0, stripped",
                 "application/x-pie-executable"});
    // The notes are swapped compared with the first case, and the expected line swaps the build ID
    // and the GNU/Linux version with them.
    c.push_back({"64-bit program with symbols and debugging information",
                 {.interpreter = interp, .dynamic = true, .dynamic_tags = program,
                  .notes = {abi_tag(true, 3, 2, 0), build_id(20)}, .symtab = true, .debug_info = true, .far = far_away},
                 "ELF 64-bit LSB pie executable, x86-64, version 1 (SYSV), dynamically linked, interpreter "
                 "/lib64/ld-linux-x86-64.so.2, for GNU/Linux 3.2.0, "
                 "BuildID[sha1]=0102030405060708090a0b0c0d0e0f1011121314, with debug_info, not stripped",
                 "application/x-pie-executable"});
    // The C library can be run: it has an interpreter, but no DF_1_PIE.
    c.push_back({"64-bit library that can be run",
                 {.osabi = 3, .interpreter = interp, .dynamic = true, .dynamic_tags = library,
                  .notes = {build_id(20), abi_tag(true, 3, 2, 0)}, .far = far_away},
                 "ELF 64-bit LSB shared object, x86-64, version 1 (GNU/Linux), dynamically linked, interpreter "
                 "/lib64/ld-linux-x86-64.so.2, BuildID[sha1]=0102030405060708090a0b0c0d0e0f1011121314, for GNU/Linux "
                 "3.2.0, stripped",
                 "application/x-sharedlib"});
    // A build ID of 16 bytes is labelled md5/uuid, one of 20 bytes sha1.
    c.push_back({"64-bit library with symbols",
                 {.dynamic = true, .dynamic_tags = library, .notes = {build_id(16)}, .symtab = true, .far = far_away},
                 "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked, "
                 "BuildID[md5/uuid]=0102030405060708090a0b0c0d0e0f10, not stripped",
                 "application/x-sharedlib"});
    // It differs from the first program in having neither an interpreter nor DT_NEEDED.
    c.push_back({"static PIE (ldconfig)",
                 {.osabi = 3, .dynamic = true, .dynamic_tags = static_pie, .notes = {build_id(20), abi_tag(true, 3, 2, 0)},
                  .far = far_away},
                 "ELF 64-bit LSB pie executable, x86-64, version 1 (GNU/Linux), static-pie linked, "
                 "BuildID[sha1]=0102030405060708090a0b0c0d0e0f1011121314, for GNU/Linux 3.2.0, stripped",
                 "application/x-pie-executable"});
    c.push_back({"library that needs nothing, with DT_FLAGS_1",
                 {.dynamic = true, .dynamic_tags = self_contained, .far = far_away},
                 "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), static-pie linked, stripped",
                 "application/x-sharedlib"});
    // The one byte of memory gives the file a loaded segment, but the note alone would already
    // give it a program header.
    c.push_back({"static executable", {.type = et_exec, .notes = {abi_tag(true, 2, 6, 32)}, .memory = "x", .symtab = true},
                 "ELF 64-bit LSB executable, x86-64, version 1 (SYSV), statically linked, for GNU/Linux 2.6.32, not "
                 "stripped",
                 "application/x-executable"});
    // The explicit length 3 keeps the zero byte in the name; note_bytes adds another, so the
    // stored name size is 4.
    c.push_back({"Go executable",
                 {.type = et_exec, .notes = {Note{std::string("Go\0", 3), 4, {'a', 'b', '/', 'c', 'd', 0}}}, .memory = "x"},
                 "ELF 64-bit LSB executable, x86-64, version 1 (SYSV), statically linked, Go BuildID=ab/cd, stripped",
                 "application/x-executable"});
    // No segments are made, so the header's program header offset and count are both 0 and the
    // line says nothing about linking.
    c.push_back({"64-bit relocatable", {.type = et_rel, .symtab = true},
                 "ELF 64-bit LSB relocatable, x86-64, version 1 (SYSV), not stripped", "application/x-object"});
    // The top hex digit of the flags selects the MIPS level: 7 gives MIPS32 rel2 here, 5 gives
    // MIPS32 and 8 gives MIPS64 rel2 in the cases below. abi_tag gets false to match the layout's
    // byte order.
    c.push_back({"32-bit MSB MIPS program",
                 {.bits = 32, .lsb = false, .machine = 8, .flags = 0x70001007, .interpreter = "/lib/ld.so.1",
                  .dynamic = true, .dynamic_tags = program, .notes = {build_id(20), abi_tag(false, 3, 2, 0)},
                  .far = far_away},
                 "ELF 32-bit MSB pie executable, MIPS, MIPS32 rel2 version 1 (SYSV), dynamically linked, interpreter "
                 "/lib/ld.so.1, BuildID[sha1]=0102030405060708090a0b0c0d0e0f1011121314, for GNU/Linux 3.2.0, stripped",
                 "application/x-pie-executable"});
    // The byte of memory makes the only segment; without it the line would say "no program
    // header".
    c.push_back({"32-bit MSB MIPS static executable with symbols",
                 {.bits = 32, .lsb = false, .type = et_exec, .machine = 8, .flags = 0x50001000, .memory = "x",
                  .symtab = true},
                 "ELF 32-bit MSB executable, MIPS, MIPS32 version 1 (SYSV), statically linked, not stripped",
                 "application/x-executable"});
    // Bit 0x20 of the flags adds "N32".
    c.push_back({"32-bit MSB MIPS N32 relocatable",
                 {.bits = 32, .lsb = false, .type = et_rel, .machine = 8, .flags = 0x80000027, .symtab = true},
                 "ELF 32-bit MSB relocatable, MIPS, N32 MIPS64 rel2 version 1 (SYSV), not stripped",
                 "application/x-object"});
    // file --mime-type says "application/x-executable, no program header"
    // here; the type alone is kept.
    c.push_back({"executable without program headers", {.bits = 32, .lsb = false, .type = et_exec, .machine = 8},
                 "ELF 32-bit MSB executable, MIPS, MIPS-I version 1 (SYSV), no program header, stripped",
                 "application/x-executable"});
    // Debugging information without a symbol table is not mentioned.
    c.push_back({"32-bit LSB x86 relocatable", {.bits = 32, .type = et_rel, .machine = 3, .debug_info = true},
                 "ELF 32-bit LSB relocatable, Intel 80386, version 1 (SYSV), stripped", "application/x-object"});
    // The flags value 2 yields the "OpenPOWER ELF V2 ABI" part. With far left at 0, the dynamic
    // section directly follows the near part.
    c.push_back({"64-bit MSB PowerPC library",
                 {.lsb = false, .machine = 21, .flags = 2, .dynamic = true, .dynamic_tags = library, .symtab = true},
                 "ELF 64-bit MSB shared object, 64-bit PowerPC or cisco 7500, OpenPOWER ELF V2 ABI, version 1 (SYSV), "
                 "dynamically linked, not stripped",
                 "application/x-sharedlib"});
    // The machine number appears in hexadecimal, and no comma follows it.
    c.push_back({"unknown machine", {.type = et_rel, .machine = 0x1234},
                 "ELF 64-bit LSB relocatable, *unknown arch 0x1234* version 1 (SYSV), stripped", "application/x-object"});
    // The path takes 14 bytes and a terminator, so the platform's name starts at 15: 0x10000 + 0xf
    // = 0x1000f, the address passed to auxv_64 below. A path of another length moves that address.
    const std::string memory = std::string("/usr/bin/sleep") + '\0' + "x86_64" + '\0';
    // The default load address, 0x10000, is where the path lies. The command line ends in a space
    // that the expected line drops. Without sections the notes can be found only through their
    // segment, and the line has no "stripped" part.
    c.push_back({"core file",
                 {.type = et_core,
                  .notes = {Note{"CORE", 3, prpsinfo_64("sleep 30 ")}, Note{"CORE", 6, auxv_64(true, 0x10000, 0x1000f)}},
                  .memory = memory, .sections = false},
                 "ELF 64-bit LSB core file, x86-64, version 1 (SYSV), SVR4-style, from 'sleep 30', real uid: 1000, "
                 "effective uid: 0, real gid: 100, effective gid: 100, execfn: '/usr/bin/sleep', platform: 'x86_64'",
                 "application/x-coredump"});
    return c;
  }();
  return cases;
}

}  // namespace elf_test
