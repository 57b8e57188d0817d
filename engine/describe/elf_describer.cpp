#include "engine/describe/elf_describer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

namespace host {
namespace {

using Bytes = std::span<const unsigned char>;

// Object types, program header types, dynamic tags and note types of the
// ELF format and the GNU and Linux additions to it.
constexpr std::uint16_t et_rel = 1, et_exec = 2, et_dyn = 3, et_core = 4;
constexpr std::uint32_t pt_load = 1, pt_dynamic = 2, pt_interp = 3, pt_note = 4;
constexpr std::uint32_t sht_symtab = 2, sht_note = 7;
constexpr std::uint64_t dt_null = 0, dt_needed = 1, dt_flags_1 = 0x6ffffffb;
constexpr std::uint64_t df_1_pie = 0x08000000;
constexpr std::uint32_t nt_gnu_abi_tag = 1, nt_gnu_build_id = 3, nt_go_build_id = 4;
constexpr std::uint32_t nt_prpsinfo = 3, nt_auxv = 6;
constexpr std::uint16_t em_mips = 8, em_ppc64 = 21, em_sparcv9 = 43, em_riscv = 243;

// Bounds on what one file may make the describer walk, whatever its
// headers claim; the reader's budget bounds the bytes and reads besides.
constexpr std::uint32_t max_headers = 65535;   // program or section headers (all that e_shnum can count)
constexpr std::size_t max_table = 1024 * 1024;  // bytes of one table of headers
constexpr std::size_t max_notes_bytes = 64 * 1024;
constexpr std::size_t max_dynamic_bytes = 64 * 1024;
constexpr std::size_t max_names_bytes = 64 * 1024;
constexpr std::size_t max_string = 4096;  // an interpreter's path, a core file's strings
constexpr int max_notes = 256;            // as file(1) stops

// A copy of what the reader gives of n bytes at offset (fewer at the file's
// end, none past the budget).
std::vector<unsigned char> read_bytes(FileReads &file, std::uint64_t offset, std::size_t n) {
  const auto got = file.at(offset, n);
  return {got.begin(), got.end()};
}

// Reads numbers in the file's byte order from bytes already checked to be there.
struct Order {
  bool lsb;
  std::uint64_t get(const unsigned char *p, int width) const {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
      const int at = lsb ? width - 1 - i : i;
      v = (v << 8U) | p[at];
    }
    return v;
  }
  std::uint16_t u16(const unsigned char *p) const { return static_cast<std::uint16_t>(get(p, 2)); }
  std::uint32_t u32(const unsigned char *p) const { return static_cast<std::uint32_t>(get(p, 4)); }
};

struct Header {
  bool wide = false;  // ELFCLASS64
  Order order{true};
  std::uint16_t type = 0, machine = 0;
  std::uint32_t version = 0, flags = 0;
  std::uint64_t phoff = 0, shoff = 0;
  std::uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0;
  unsigned char osabi = 0;
  std::size_t size = 0;  // of the whole header for its class
  std::size_t have = 0;  // how much of it the file holds
  std::uint64_t word(const unsigned char *p) const { return order.get(p, wide ? 8 : 4); }
};

struct Segment {
  std::uint32_t type;
  std::uint64_t offset, vaddr, filesz, align;
};

struct Section {
  std::uint32_t name, type;
  std::uint64_t offset, size, align;
};

// What the walk has found, in the order file(1) gives it.
struct Found {
  std::string text;
  bool abi_tag = false, build_id = false, go_build_id = false, prpsinfo = false, auxv = false;
  int notes = 0;
  bool too_many_notes = false;
  void add(std::string_view part) { text.append(", ").append(part); }
};

std::string_view machine_name(std::uint16_t machine) {
  switch (machine) {
    case 0: return "no machine";
    case 2: return "SPARC";
    case 3: return "Intel 80386";
    case 4: return "Motorola m68k";
    case 6: return "Intel 80486";
    case 7: return "Intel 80860";
    case 8: return "MIPS";
    case 15: return "PA-RISC";
    case 18: return "SPARC32PLUS";
    case 20: return "PowerPC or cisco 4500";
    case 21: return "64-bit PowerPC or cisco 7500";
    case 22: return "IBM S/390";
    case 40: return "ARM";
    case 42: return "Renesas SH";
    case 43: return "SPARC V9";
    case 50: return "IA-64";
    case 62: return "x86-64";
    case 93: return "Synopsys ARCompact ARC700 cores";
    case 164: return "QUALCOMM DSP6";
    case 183: return "ARM aarch64";
    case 190: return "NVIDIA CUDA architecture";
    case 243: return "UCB RISC-V";
    case 247: return "eBPF";
    case 258: return "LoongArch";
    default: return {};
  }
}

// The machine and what its flags say, up to and including the separator
// before "version": "x86-64, ", or for MIPS its architecture level with a
// space only ("MIPS, MIPS32 rel2 ").
std::string machine_part(const Header &h) {
  const std::string_view name = machine_name(h.machine);
  char unknown[48];
  if (name.empty()) {
    std::snprintf(unknown, sizeof unknown, "*unknown arch 0x%x* ", static_cast<unsigned>(h.machine));
    return unknown;
  }
  std::string out(name);
  out += ", ";
  switch (h.machine) {
    case em_mips: {
      static constexpr std::array<std::string_view, 11> levels = {
          "MIPS-I", "MIPS-II", "MIPS-III", "MIPS-IV", "MIPS-V", "MIPS32", "MIPS64",
          "MIPS32 rel2", "MIPS64 rel2", "MIPS32 rel6", "MIPS64 rel6"};
      const std::uint32_t level = h.flags >> 28U;
      if ((h.flags & 0x20U) != 0) out += "N32 ";  // EF_MIPS_ABI2: 64-bit code, 32-bit pointers
      if (level < levels.size()) out.append(levels[level]).append(" ");
      break;
    }
    case em_ppc64: {
      static constexpr std::array<std::string_view, 3> abis = {"Unspecified or Power ELF V1 ABI", "Power ELF V1 ABI",
                                                               "OpenPOWER ELF V2 ABI"};
      if ((h.flags & 3U) < abis.size()) out.append(abis[h.flags & 3U]).append(", ");
      break;
    }
    case em_sparcv9: {
      static constexpr std::array<std::string_view, 3> orders = {"total store ordering", "partial store ordering",
                                                                 "relaxed memory ordering"};
      if ((h.flags & 3U) < orders.size()) out.append(orders[h.flags & 3U]).append(", ");
      break;
    }
    case em_riscv: {
      static constexpr std::array<std::string_view, 4> floats = {"soft-float ABI", "single-float ABI",
                                                                 "double-float ABI", "quad-float ABI"};
      if ((h.flags & 1U) != 0) out += "RVC, ";
      if ((h.flags & 8U) != 0) out += "RVE, ";
      out.append(floats[(h.flags >> 1U) & 3U]).append(", ");
      break;
    }
    default:
      break;
  }
  return out;
}

std::string_view os_abi_name(unsigned char osabi) {
  switch (osabi) {
    case 0: return "SYSV";
    case 1: return "HP-UX";
    case 2: return "NetBSD";
    case 3: return "GNU/Linux";
    case 4: return "GNU/Hurd";
    case 5: return "86Open";
    case 6: return "Solaris";
    case 7: return "Monterey";
    case 8: return "IRIX";
    case 9: return "FreeBSD";
    case 10: return "Tru64";
    case 11: return "Novell Modesto";
    case 12: return "OpenBSD";
    case 13: return "OpenVMS";
    case 14: return "HP NonStop Kernel";
    case 15: return "AROS Research Operating System";
    case 16: return "FenixOS";
    case 17: return "Nuxi CloudABI";
    case 97: return "ARM";
    case 255: return "embedded";
    default: return {};
  }
}

// The ELF header, as much of it as the file holds: a file cut short within
// it still has its class, byte order, type and perhaps machine and version.
std::optional<Header> read_header(FileReads &file) {
  std::array<unsigned char, 64> b{};
  const auto head = file.at(0, b.size());
  std::copy(head.begin(), head.end(), b.begin());
  const std::size_t have = head.size();
  if (have < 18) return std::nullopt;
  if (b[0] != 0x7f || b[1] != 'E' || b[2] != 'L' || b[3] != 'F') return std::nullopt;
  Header h;
  if (b[4] != 1 && b[4] != 2) return std::nullopt;
  if (b[5] != 1 && b[5] != 2) return std::nullopt;
  h.wide = b[4] == 2;
  h.order.lsb = b[5] == 1;
  h.osabi = b[7];
  h.size = h.wide ? 64 : 52;
  h.have = have;
  const Order &o = h.order;
  h.type = o.u16(&b[16]);
  if (have >= 20) h.machine = o.u16(&b[18]);
  if (have >= 24) h.version = o.u32(&b[20]);
  if (have < h.size) return h;
  if (h.wide) {
    h.phoff = o.get(&b[32], 8);
    h.shoff = o.get(&b[40], 8);
    h.flags = o.u32(&b[48]);
  } else {
    h.phoff = o.u32(&b[28]);
    h.shoff = o.u32(&b[32]);
    h.flags = o.u32(&b[36]);
  }
  const std::size_t at = h.wide ? 54 : 42;
  h.phentsize = o.u16(&b[at]);
  h.phnum = o.u16(&b[at + 2]);
  h.shentsize = o.u16(&b[at + 4]);
  h.shnum = o.u16(&b[at + 6]);
  h.shstrndx = o.u16(&b[at + 8]);
  return h;
}

// Whether a table of count entries of entry_size bytes at offset lies past
// the end of a file whose size is known.
bool beyond_end(const FileReads &file, std::uint64_t offset, std::uint32_t count, std::uint32_t entry_size) {
  if (file.size() == 0) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * entry_size;
  return offset > file.size() || bytes > file.size() - offset;
}

// A table of count entries of entry_size bytes at offset, each at least
// needed bytes long; empty when it does not fit the bounds or the file.
std::vector<unsigned char> read_table(FileReads &file, std::uint64_t offset, std::uint32_t count,
                                      std::uint32_t entry_size, std::uint32_t needed) {
  if (offset == 0 || count == 0 || count > max_headers || entry_size < needed) return {};
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * entry_size;
  if (bytes > max_table) return {};
  auto table = read_bytes(file, offset, static_cast<std::size_t>(bytes));
  if (table.size() != bytes) return {};
  return table;
}

std::vector<Segment> read_segments(FileReads &file, const Header &h) {
  std::vector<Segment> segments;
  const std::uint32_t needed = h.wide ? 56 : 32;
  const auto table = read_table(file, h.phoff, h.phnum, h.phentsize, needed);
  for (std::size_t i = 0; i + h.phentsize <= table.size() && h.phentsize > 0; i += h.phentsize) {
    const unsigned char *p = table.data() + i;
    Segment s{};
    s.type = h.order.u32(p);
    if (h.wide) {
      s.offset = h.word(p + 8);
      s.vaddr = h.word(p + 16);
      s.filesz = h.word(p + 32);
      s.align = h.word(p + 48);
    } else {
      s.offset = h.word(p + 4);
      s.vaddr = h.word(p + 8);
      s.filesz = h.word(p + 16);
      s.align = h.word(p + 28);
    }
    segments.push_back(s);
  }
  return segments;
}

std::vector<Section> read_sections(FileReads &file, const Header &h) {
  std::vector<Section> sections;
  const std::uint32_t needed = h.wide ? 64 : 40;
  const auto table = read_table(file, h.shoff, h.shnum, h.shentsize, needed);
  for (std::size_t i = 0; i + h.shentsize <= table.size() && h.shentsize > 0; i += h.shentsize) {
    const unsigned char *p = table.data() + i;
    Section s{};
    s.name = h.order.u32(p);
    s.type = h.order.u32(p + 4);
    if (h.wide) {
      s.offset = h.word(p + 24);
      s.size = h.word(p + 32);
      s.align = h.word(p + 48);
    } else {
      s.offset = h.word(p + 16);
      s.size = h.word(p + 20);
      s.align = h.word(p + 32);
    }
    sections.push_back(s);
  }
  return sections;
}

// A string of at most max bytes at offset, up to its terminator. Cut short
// by the file's end, its last byte is taken for the terminator, as file(1)
// takes it.
std::string read_string(FileReads &file, std::uint64_t offset, std::uint64_t max) {
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(max, max_string));
  auto bytes = read_bytes(file, offset, wanted);
  if (bytes.size() < wanted && !bytes.empty() && file.size() > 0 && offset + bytes.size() >= file.size())
    bytes.pop_back();
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

// The core file's memory at a virtual address, through its loaded segments.
std::string read_memory_string(FileReads &file, const std::vector<Segment> &segments, std::uint64_t address) {
  for (const Segment &s : segments) {
    if (s.type != pt_load || address < s.vaddr || address - s.vaddr >= s.filesz) continue;
    const std::uint64_t into = address - s.vaddr;
    if (s.offset > UINT64_MAX - into) return {};
    return read_string(file, s.offset + into, s.filesz - into);
  }
  return {};
}

std::string hex(Bytes bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += digits[b >> 4U];
    out += digits[b & 15U];
  }
  return out;
}

struct Note {
  std::string_view name;  // without its terminator
  std::uint32_t type;
  Bytes desc;
};

void describe_gnu_note(const Header &h, const Note &note, Found &found) {
  if (note.type == nt_gnu_abi_tag && note.desc.size() >= 16 && !found.abi_tag) {
    static constexpr std::array<std::string_view, 4> systems = {"GNU/Linux", "GNU/Hurd", "Solaris", "kFreeBSD"};
    const std::uint32_t os = h.order.u32(note.desc.data());
    if (os >= systems.size()) return;
    found.abi_tag = true;
    std::string part = "for ";
    part.append(systems[os]).append(" ");
    part += std::to_string(h.order.u32(note.desc.data() + 4)) + "." + std::to_string(h.order.u32(note.desc.data() + 8)) +
            "." + std::to_string(h.order.u32(note.desc.data() + 12));
    found.add(part);
  } else if (note.type == nt_gnu_build_id && !found.build_id) {
    const char *kind = note.desc.size() == 20 ? "sha1" : note.desc.size() == 16 ? "md5/uuid" : nullptr;
    if (kind == nullptr) return;
    found.build_id = true;
    found.add(std::string("BuildID[") + kind + "]=" + hex(note.desc));
  }
}

// A core file's own notes: the process's command line, then from its
// auxiliary vector who ran it, the program's path and the platform.
void describe_core_note(FileReads &file, const Header &h, const std::vector<Segment> &segments, const Note &note,
                        Found &found) {
  if (note.type == nt_prpsinfo && !found.prpsinfo) {
    // The command line's place in the process information differs with the
    // width of its fields: 64-bit systems, and 32-bit x86 with 16-bit ids.
    std::size_t at = 0;
    if (h.wide && note.desc.size() >= 136) at = 56;
    else if (!h.wide && note.desc.size() == 124) at = 44;
    if (at == 0) return;
    found.prpsinfo = true;
    std::string args;
    for (std::size_t i = at; i < at + 80 && i < note.desc.size() && note.desc[i] != 0; ++i)
      args += static_cast<char>(note.desc[i]);
    while (!args.empty() && args.back() == ' ') args.pop_back();
    found.add("SVR4-style");
    found.add("from '" + args + "'");
  } else if (note.type == nt_auxv && !found.auxv) {
    // In the vector's order, as the kernel wrote it.
    found.auxv = true;
    const std::size_t width = h.wide ? 8 : 4;
    constexpr std::uint64_t at_uid = 11, at_euid = 12, at_gid = 13, at_egid = 14, at_platform = 15, at_execfn = 31;
    for (std::size_t i = 0; i + 2 * width <= note.desc.size(); i += 2 * width) {
      const std::uint64_t type = h.word(note.desc.data() + i);
      const std::uint64_t value = h.word(note.desc.data() + i + width);
      switch (type) {
        case 0: return;
        case at_uid: found.add("real uid: " + std::to_string(value)); break;
        case at_euid: found.add("effective uid: " + std::to_string(value)); break;
        case at_gid: found.add("real gid: " + std::to_string(value)); break;
        case at_egid: found.add("effective gid: " + std::to_string(value)); break;
        case at_execfn: found.add("execfn: '" + read_memory_string(file, segments, value) + "'"); break;
        case at_platform: found.add("platform: '" + read_memory_string(file, segments, value) + "'"); break;
        default: break;
      }
    }
  }
}

// The notes of one segment or section: each a header of three words, its
// name and its description, each padded to the alignment.
void read_notes(FileReads &file, const Header &h, const std::vector<Segment> &segments, std::uint64_t offset,
                std::uint64_t size, std::uint64_t align, Found &found) {
  if (found.too_many_notes || size < 12) return;
  const auto bytes = read_bytes(file, offset, static_cast<std::size_t>(std::min<std::uint64_t>(size, max_notes_bytes)));
  const std::size_t pad = align == 8 ? 8 : 4;
  const auto padded = [pad](std::size_t n) { return (n + pad - 1) / pad * pad; };
  std::size_t at = 0;
  while (at + 12 <= bytes.size()) {
    if (found.notes == max_notes) {
      found.too_many_notes = true;
      return;
    }
    ++found.notes;
    const std::uint32_t namesz = h.order.u32(&bytes[at]);
    const std::uint32_t descsz = h.order.u32(&bytes[at + 4]);
    const std::uint32_t type = h.order.u32(&bytes[at + 8]);
    const std::size_t name_at = at + 12;
    if (namesz > bytes.size() - name_at) return;
    const std::size_t desc_at = name_at + padded(namesz);
    if (desc_at > bytes.size() || descsz > bytes.size() - desc_at) return;
    const std::string_view raw(reinterpret_cast<const char *>(&bytes[name_at]), namesz);
    std::string_view name = raw;
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    const Note note{name, type, Bytes(&bytes[desc_at], descsz)};
    if (name == "GNU") {
      describe_gnu_note(h, note, found);
    } else if (raw == std::string_view("Go\0\0", 4) && type == nt_go_build_id && !found.go_build_id &&
               !found.build_id) {
      // As the Go linker writes it (its name padded to four bytes), and
      // only before a GNU build ID.
      found.go_build_id = true;
      std::string id;
      for (const unsigned char c : note.desc) {
        if (c == 0) break;
        id += static_cast<char>(c);
      }
      found.add("Go BuildID=" + id);
    } else if (name == "CORE" && h.type == et_core) {
      describe_core_note(file, h, segments, note, found);
    }
    const std::size_t next = desc_at + padded(descsz);
    if (next <= at) return;
    at = next;
  }
}

struct Linking {
  bool dynamic = false, interp = false, needed = false, flags_1 = false, pie = false;
  std::string interpreter;
};

void read_dynamic(FileReads &file, const Header &h, const Segment &s, Linking &linking) {
  const auto bytes = read_bytes(file, s.offset, static_cast<std::size_t>(std::min<std::uint64_t>(s.filesz, max_dynamic_bytes)));
  const std::size_t width = h.wide ? 8 : 4;
  for (std::size_t i = 0; i + 2 * width <= bytes.size(); i += 2 * width) {
    const std::uint64_t tag = h.word(&bytes[i]);
    if (tag == dt_null) break;
    if (tag == dt_needed) linking.needed = true;
    if (tag == dt_flags_1) {
      linking.flags_1 = true;
      if ((h.word(&bytes[i + width]) & df_1_pie) != 0) linking.pie = true;
    }
  }
}

const char *type_words(const Header &h, bool pie) {
  switch (h.type) {
    case et_rel: return "relocatable";
    case et_exec: return "executable";
    case et_dyn: return pie ? "pie executable" : "shared object";
    case et_core: return "core file";
    default: return nullptr;
  }
}

const char *type_mime(const Header &h, bool pie) {
  switch (h.type) {
    case et_rel: return "application/x-object";
    case et_exec: return "application/x-executable";
    case et_dyn: return pie ? "application/x-pie-executable" : "application/x-sharedlib";
    default: return "application/x-coredump";
  }
}

// Whether symbols and debugging information were kept, from the section
// headers and the names of the sections; their notes too, for files whose
// program headers give none (objects) or give fewer.
void read_sections_part(FileReads &file, const Header &h, const std::vector<Segment> &segments, Found &found) {
  if (h.shnum > 0 && beyond_end(file, h.shoff, h.shnum, h.shentsize)) {
    // Where the section names' header would be, as file(1) reports it.
    found.add("missing section headers at " +
              std::to_string(h.shoff + static_cast<std::uint64_t>(h.shstrndx) * h.shentsize));
    return;
  }
  const auto sections = read_sections(file, h);
  if (sections.empty()) return;
  // The names are read only when they can matter: debugging information
  // is mentioned only beside a symbol table (most files have none).
  const bool any_symbols =
      std::any_of(sections.begin(), sections.end(), [](const Section &s) { return s.type == sht_symtab; });
  std::vector<unsigned char> names;
  if (any_symbols && h.shstrndx < sections.size()) {
    const Section &table = sections[h.shstrndx];
    if (table.size <= max_names_bytes) names = read_bytes(file, table.offset, static_cast<std::size_t>(table.size));
  }
  // Debugging information counts as file(1) counts it: a .debug_info
  // section before the symbol table (and none without one).
  bool symbols = false, debug_info = false;
  constexpr std::string_view debug_name = ".debug_info";
  for (const Section &s : sections) {
    if (s.type == sht_symtab) symbols = true;
    if (s.type == sht_note) read_notes(file, h, segments, s.offset, s.size, s.align, found);
    if (!symbols && s.name < names.size() && names.size() - s.name > debug_name.size() &&
        std::string_view(reinterpret_cast<const char *>(&names[s.name]), debug_name.size()) == debug_name &&
        names[s.name + debug_name.size()] == 0)
      debug_info = true;
  }
  debug_info = debug_info && symbols;
  if (debug_info) found.add("with debug_info");
  found.add(symbols ? "not stripped" : "stripped");
}

}  // namespace

std::optional<ElfDescription> describe_elf(FileReads &file) {
  const auto header = read_header(file);
  if (!header) return std::nullopt;
  const Header &h = *header;
  if (type_words(h, false) == nullptr) return std::nullopt;

  Found found;
  Linking linking;
  std::vector<Segment> segments;
  // A file that ends within or right after its ELF header says no more.
  const bool more = h.have >= h.size && (file.size() == 0 || file.size() > h.size);
  if (more && h.type != et_rel) {
    if (h.phnum == 0 && h.type != et_core) {
      found.add("no program header");
    } else if (h.phnum > 0 && beyond_end(file, h.phoff, h.phnum, h.phentsize)) {
      found.add("can't read elf program headers at " + std::to_string(h.phoff));
    } else {
      segments = read_segments(file, h);
      for (const Segment &s : segments) {
        if (s.type == pt_interp && !linking.interp) {
          linking.interp = true;
          linking.interpreter = read_string(file, s.offset, s.filesz);
        } else if (s.type == pt_dynamic && !linking.dynamic) {
          linking.dynamic = true;
        }
      }
      // The dynamic section tells a program from a library (ET_DYN) and a
      // static PIE from the rest (no interpreter); an executable with an
      // interpreter needs nothing from it.
      if (linking.dynamic && h.type != et_core && (h.type == et_dyn || !linking.interp))
        for (const Segment &s : segments)
          if (s.type == pt_dynamic) {
            read_dynamic(file, h, s, linking);
            break;
          }
      if (h.type != et_core) {
        if (!linking.dynamic) found.add("statically linked");
        // Linked to run without a loader, yet relocating itself: no
        // interpreter, no library needed, and the flags a static PIE's
        // link leaves in its dynamic section.
        else if (!linking.interp && !linking.needed && linking.flags_1) found.add("static-pie linked");
        else found.add("dynamically linked");
        if (linking.interp)
          found.add("interpreter " + (linking.interpreter.empty() ? "*empty*" : linking.interpreter));
      }
      // A core file has no sections: its notes are found through the
      // program headers. Other files' notes are read from their sections.
      if (h.type == et_core)
        for (const Segment &s : segments)
          if (s.type == pt_note) read_notes(file, h, segments, s.offset, s.filesz, s.align, found);
    }
  }
  if (more && h.type != et_core) read_sections_part(file, h, segments, found);
  if (found.too_many_notes) found.add("too many notes (" + std::to_string(max_notes) + ")");

  const bool pie = h.type == et_dyn && linking.pie;
  std::string text = h.wide ? "ELF 64-bit " : "ELF 32-bit ";
  text.append(h.order.lsb ? "LSB " : "MSB ").append(type_words(h, pie));
  if (h.have >= 20) text.append(", ").append(machine_part(h));
  if (h.version == 1) text += "version 1 ";
  const std::string_view abi = os_abi_name(h.osabi);
  if (!abi.empty()) text.append("(").append(abi).append(")");
  // Without an ABI's name the version's trailing space goes.
  if (abi.empty() && !text.empty() && text.back() == ' ') text.pop_back();
  const std::size_t comma = text.find(',');
  std::string kind = text.substr(0, comma);
  std::string header_part = comma == std::string::npos ? std::string() : text.substr(comma);
  text += found.text;
  return ElfDescription{std::move(text), type_mime(h, pie), std::move(kind), std::move(header_part)};
}

}  // namespace host
