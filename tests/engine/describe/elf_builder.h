// ELF files made field by field for the tests, in either class and byte
// order: an ELF header, program headers for the interpreter, the dynamic
// section, the notes and a loaded segment, and section headers with their
// names. What lies past `far` (the dynamic section, the section names and
// headers) is where a linker puts it: far past the first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace elf_test {

constexpr std::uint16_t et_rel = 1, et_exec = 2, et_dyn = 3, et_core = 4;
constexpr std::uint64_t dt_needed = 1, dt_flags_1 = 0x6ffffffb, df_1_pie = 0x08000000, df_1_nodelete = 8;

struct Note {
  std::string name;  // without its terminator (which is added)
  std::uint32_t type = 0;
  std::vector<unsigned char> desc;
};

struct ElfLayout {
  int bits = 64;
  bool lsb = true;
  std::uint16_t type = et_dyn;
  std::uint16_t machine = 62;  // x86-64
  std::uint32_t flags = 0;
  unsigned char osabi = 0;
  std::uint32_t version = 1;
  std::string interpreter;  // empty: no PT_INTERP
  bool dynamic = false;     // a PT_DYNAMIC segment with dynamic_tags and DT_NULL
  std::vector<std::pair<std::uint64_t, std::uint64_t>> dynamic_tags;
  // In a note section, and in a PT_NOTE segment (the only place a core
  // file has them).
  std::vector<Note> notes;
  // A loaded segment of this many bytes at address load_address (a core
  // file's memory).
  std::string memory;
  std::uint64_t load_address = 0x10000;
  bool symtab = false;
  bool debug_info = false;
  bool sections = true;
  std::uint64_t far = 0;  // 0: the far part follows the rest at once
};

class Writer {
 public:
  explicit Writer(bool lsb) : lsb_(lsb) {}
  std::string bytes;
  void put(std::size_t at, std::uint64_t value, int width) {
    if (bytes.size() < at + static_cast<std::size_t>(width)) bytes.resize(at + static_cast<std::size_t>(width), '\0');
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (lsb_ ? i : width - 1 - i);
      bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xffU);
    }
  }
  void append(std::uint64_t value, int width) { put(bytes.size(), value, width); }
  void align(std::size_t to) {
    while (bytes.size() % to != 0) bytes += '\0';
  }

 private:
  bool lsb_;
};

// A note's bytes: header, name and description, each padded to 4 bytes.
inline std::string note_bytes(const Note &note, bool lsb) {
  Writer w(lsb);
  w.append(note.name.size() + 1, 4);
  w.append(note.desc.size(), 4);
  w.append(note.type, 4);
  w.bytes += note.name;
  w.bytes += '\0';
  w.align(4);
  w.bytes.append(note.desc.begin(), note.desc.end());
  w.align(4);
  return w.bytes;
}

inline std::vector<unsigned char> words(const std::vector<std::uint32_t> &values, bool lsb) {
  Writer w(lsb);
  for (const std::uint32_t v : values) w.append(v, 4);
  return {w.bytes.begin(), w.bytes.end()};
}

// NT_GNU_BUILD_ID with the bytes 1, 2, ... n, and NT_GNU_ABI_TAG for Linux
// of a version.
inline Note build_id(std::size_t n) {
  Note note{"GNU", 3, {}};
  for (std::size_t i = 1; i <= n; ++i) note.desc.push_back(static_cast<unsigned char>(i));
  return note;
}
inline Note abi_tag(bool lsb, std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
  return Note{"GNU", 1, words({0, major, minor, patch}, lsb)};
}

inline std::string build_elf(const ElfLayout &layout) {
  const bool wide = layout.bits == 64;
  const int word = wide ? 8 : 4;
  const std::size_t header_size = wide ? 64 : 52, ph_size = wide ? 56 : 32, sh_size = wide ? 64 : 40;
  Writer w(layout.lsb);
  w.bytes.assign(header_size, '\0');
  w.bytes.replace(0, 4, "\177ELF");
  w.bytes[4] = static_cast<char>(wide ? 2 : 1);
  w.bytes[5] = static_cast<char>(layout.lsb ? 1 : 2);
  w.bytes[6] = 1;
  w.bytes[7] = static_cast<char>(layout.osabi);
  w.put(16, layout.type, 2);
  w.put(18, layout.machine, 2);
  w.put(20, layout.version, 4);
  w.put(wide ? 48 : 36, layout.flags, 4);
  w.put(wide ? 52 : 40, header_size, 2);

  std::string notes;
  for (const Note &note : layout.notes) notes += note_bytes(note, layout.lsb);
  struct Segment {
    std::uint32_t type;
    std::string data;
    bool far;
    std::uint64_t vaddr;
  };
  std::vector<Segment> segments;
  if (!layout.interpreter.empty()) segments.push_back({3, layout.interpreter + '\0', false, 0});
  if (layout.dynamic) {
    Writer d(layout.lsb);
    for (const auto &[tag, value] : layout.dynamic_tags) {
      d.append(tag, word);
      d.append(value, word);
    }
    d.append(0, word);
    d.append(0, word);
    segments.push_back({2, d.bytes, true, 0});
  }
  if (!notes.empty()) segments.push_back({4, notes, false, 0});
  if (!layout.memory.empty()) segments.push_back({1, layout.memory, false, layout.load_address});

  const std::size_t phoff = header_size;
  w.put(wide ? 32 : 28, segments.empty() ? 0 : phoff, word);
  w.put(wide ? 54 : 42, ph_size, 2);
  w.put(wide ? 56 : 44, segments.size(), 2);
  w.bytes.resize(phoff + segments.size() * ph_size, '\0');
  std::vector<std::uint64_t> offsets(segments.size());
  // The near part, then the far part.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && layout.far > w.bytes.size()) w.bytes.resize(static_cast<std::size_t>(layout.far), '\0');
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (segments[i].far != (pass == 1)) continue;
      w.align(8);
      offsets[i] = w.bytes.size();
      w.bytes += segments[i].data;
    }
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::size_t at = phoff + i * ph_size;
    const Segment &s = segments[i];
    w.put(at, s.type, 4);
    if (wide) {
      w.put(at + 8, offsets[i], 8);
      w.put(at + 16, s.vaddr, 8);
      w.put(at + 32, s.data.size(), 8);
      w.put(at + 40, s.data.size(), 8);
      w.put(at + 48, s.type == 1 ? 0x1000 : s.type == 4 ? 4 : 8, 8);
    } else {
      w.put(at + 4, offsets[i], 4);
      w.put(at + 8, s.vaddr, 4);
      w.put(at + 16, s.data.size(), 4);
      w.put(at + 20, s.data.size(), 4);
      w.put(at + 28, s.type == 1 ? 0x1000 : 4, 4);
    }
  }
  if (!layout.sections) return w.bytes;

  // The section names, then the headers: null, names, and what the layout has.
  struct SectionHeader {
    std::uint32_t name, type;
    std::uint64_t offset, size, align;
  };
  std::string names(1, '\0');
  const auto name_of = [&](const char *name) {
    const auto at = static_cast<std::uint32_t>(names.size());
    names += name;
    names += '\0';
    return at;
  };
  std::vector<SectionHeader> sections = {{0, 0, 0, 0, 0}};
  sections.push_back({name_of(".shstrtab"), 3, 0, 0, 1});
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].type == 4) sections.push_back({name_of(".note"), 7, offsets[i], segments[i].data.size(), 4});
    if (segments[i].type == 2) sections.push_back({name_of(".dynamic"), 6, offsets[i], segments[i].data.size(), 8});
  }
  // Debugging information of a few bytes (the ELF header's, as any will
  // do), before the symbol table as a linker orders them.
  if (layout.debug_info) sections.push_back({name_of(".debug_info"), 1, 0, 16, 1});
  if (layout.symtab) sections.push_back({name_of(".symtab"), 2, 0, 0, 8});
  w.align(8);
  sections[1].offset = w.bytes.size();
  sections[1].size = names.size();
  w.bytes += names;
  w.align(8);
  const std::size_t shoff = w.bytes.size();
  w.put(wide ? 40 : 32, shoff, word);
  w.put(wide ? 58 : 46, sh_size, 2);
  w.put(wide ? 60 : 48, sections.size(), 2);
  w.put(wide ? 62 : 50, 1, 2);
  for (const SectionHeader &s : sections) {
    const std::size_t at = w.bytes.size();
    w.bytes.resize(at + sh_size, '\0');
    w.put(at, s.name, 4);
    w.put(at + 4, s.type, 4);
    w.put(at + (wide ? 24 : 16), s.offset, word);
    w.put(at + (wide ? 32 : 20), s.size, word);
    w.put(at + (wide ? 48 : 32), s.align, word);
  }
  return w.bytes;
}

}  // namespace elf_test
