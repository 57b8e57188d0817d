#include "engine/describe/volume_kinds.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace host {
namespace {

using Bytes = std::span<const unsigned char>;

std::uint32_t le16(Bytes b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t le32(Bytes b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint64_t le64(Bytes b, std::size_t at) { return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32; }
std::uint32_t be16(Bytes b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
std::uint64_t be64(Bytes b, std::size_t at) { return static_cast<std::uint64_t>(be32(b, at)) << 32 | be32(b, at + 4); }

bool holds(Bytes b, std::size_t at, std::string_view magic) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

// A text field: up to its first NUL, trailing spaces dropped when asked.
std::string text(Bytes b, std::size_t at, std::size_t length, bool trim_spaces = false) {
  std::string out;
  for (std::size_t i = at; i < at + length && i < b.size() && b[i] != 0; ++i) out += static_cast<char>(b[i]);
  if (trim_spaces)
    while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string format(const char *pattern, auto... values) {
  char out[256];
  const int n = std::snprintf(out, sizeof out, pattern, values...);
  return n < 0 ? std::string() : std::string(out, static_cast<std::size_t>(std::min<int>(n, sizeof out - 1)));
}

// 16 bytes as 8-4-4-4-12 hexadecimal digits.
std::string uuid(Bytes b, std::size_t at) {
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += format("%02x", b[at + i]);
  }
  return out;
}

std::string hex_bytes(Bytes b, std::size_t at, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += format("%02x", b[at + i]);
  return out;
}

constexpr const char *binary_mime = "application/octet-stream";

// ISO 9660: the primary volume descriptor in sector 16 (of 2048 bytes),
// and a boot record (El Torito) in sector 17 for a bootable one.
std::optional<VolumeKind> iso9660(FileReads &file) {
  constexpr std::uint64_t sector_16 = 32768;  // sectors of 2048 bytes
  constexpr std::size_t two_sectors = 4096;
  const Bytes d = file.at(sector_16, two_sectors);
  // A cut image shows as much of the volume name as it holds.
  if (d.size() < 6 || d[0] != 1 || !holds(d, 1, "CD001")) return std::nullopt;
  std::string out = "ISO 9660 CD-ROM filesystem data";
  if (d.size() > 40) out += " '" + text(d, 40, 32, true) + "'";
  // A boot record in the next sector (type 0) names its boot system by these
  // bytes, the identifier bootable discs carry.
  if (d.size() >= 2048 + 39 && d[2048] == 0 && holds(d, 2048 + 1, "CD001") &&
      holds(d, 2048 + 7, "EL TORITO SPECIFICATION"))
    out += " (bootable)";
  return VolumeKind{out, "application/x-iso9660-image"};
}

// ext2, ext3 and ext4: the superblock at 1024, told apart by their features.
std::optional<VolumeKind> ext(FileReads &file) {
  const Bytes s = file.at(1024, 1024);
  if (s.size() < 136 || le16(s, 56) != 0xef53) return std::nullopt;
  const std::uint32_t compat = le32(s, 92), incompat = le32(s, 96), ro_compat = le32(s, 100);
  // ext3 knows file types, journal recovery and meta block groups, and
  // sparse superblocks, large files and B-tree directories; any other
  // feature is ext4's.
  const bool ext4 = (incompat & ~0x16u) != 0 || (ro_compat & ~0x7u) != 0;
  const char *kind = ext4 ? "ext4" : (compat & 0x4) != 0 ? "ext3" : "ext2";
  std::string out = format("Linux rev %u.%u %s filesystem data, UUID=", le32(s, 76), le16(s, 62), kind) + uuid(s, 104);
  const std::string label = text(s, 120, 16);
  if (!label.empty()) out += ", volume name \"" + label + "\"";
  if (incompat & 0x4) out += " (needs journal recovery)";
  if (le16(s, 58) & 0x2) out += " (errors)";
  if (incompat & 0x1) out += " (compressed)";
  if (incompat & 0x40) out += " (extents)";
  if (incompat & 0x80) out += " (64bit)";
  if (ro_compat & 0x2) out += " (large files)";
  if (ro_compat & 0x8) out += " (huge files)";
  return VolumeKind{out, binary_mime};
}

// Btrfs: the superblock at 64 KiB.
std::optional<VolumeKind> btrfs(FileReads &file) {
  const Bytes s = file.at(65536, 0x12b + 256);
  if (s.size() < 0x12b + 256 || !holds(s, 64, "_BHRfS_M")) return std::nullopt;
  std::string out = "BTRFS Filesystem";
  const std::string label = text(s, 0x12b, 256);
  if (!label.empty()) out += " label \"" + label + "\",";
  out += format(" sectorsize %u, nodesize %u, leafsize %u, UUID=", le32(s, 0x90), le32(s, 0x94), le32(s, 0x98));
  out += uuid(s, 0x20);
  out += format(", %llu/%llu bytes used, %llu devices", static_cast<unsigned long long>(le64(s, 0x78)),
                static_cast<unsigned long long>(le64(s, 0x70)), static_cast<unsigned long long>(le64(s, 0x88)));
  return VolumeKind{out, binary_mime};
}

// XFS: the superblock at 0, big-endian.
std::optional<VolumeKind> xfs(FileReads &file) {
  const Bytes s = file.at(0, 108);
  if (s.size() < 108 || !holds(s, 0, "XFSB")) return std::nullopt;
  const std::uint32_t version = be16(s, 100);
  const bool v2_dirs = (version & 0xf) >= 5 || (version & 0x2000) != 0;
  return VolumeKind{format("SGI XFS filesystem data (blksz %u, inosz %u, %s dirs)", be32(s, 4), be16(s, 104),
                           v2_dirs ? "v2" : "v1"),
                    binary_mime};
}

// Linux swap: the signature at the end of the first page (4 KiB), the
// header after the first 1024 bytes.
std::optional<VolumeKind> swap(FileReads &file) {
  const Bytes s = file.at(0, 4096);
  if (s.size() < 4096 || !holds(s, 4086, "SWAPSPACE2")) return std::nullopt;
  const bool little = le32(s, 1024) == 1;
  const auto word = [&](std::size_t at) { return little ? le32(s, at) : be32(s, at); };
  std::string out = format("Linux swap file, 4k page size, %s endian, version %u, size %u pages, %u bad pages, ",
                           little ? "little" : "big", word(1024), word(1028), word(1032));
  const std::string label = text(s, 1024 + 28, 16);
  out += label.empty() ? "no label" : "LABEL=" + label;
  out += ", UUID=" + uuid(s, 1024 + 12);
  return VolumeKind{out, binary_mime};
}

// LUKS: its header at 0, big-endian.
std::optional<VolumeKind> luks(FileReads &file) {
  const Bytes h = file.at(0, 512);
  if (h.size() < 512 || !holds(h, 0, "LUKS\xba\xbe")) return std::nullopt;
  const std::uint32_t version = be16(h, 6);
  std::string out = format("LUKS encrypted file, ver %u", version);
  if (version == 1) {
    out += " [" + text(h, 8, 32) + ", " + text(h, 40, 32) + ", " + text(h, 72, 32) + "] UUID: " + text(h, 168, 40);
    out += format(", at 0x%x data, %u key bytes", be32(h, 104), be32(h, 108));
  } else {
    out += format(", header size %llu, ID %llu, algo ", static_cast<unsigned long long>(be64(h, 8)),
                  static_cast<unsigned long long>(be64(h, 16)));
    out += text(h, 72, 32) + ", salt 0x" + hex_bytes(h, 104, 8) + "..., UUID: " + text(h, 168, 40) + ", crc 0x" +
           hex_bytes(h, 448, 8) + "...";
  }
  return VolumeKind{out, "application/x-raw-disk-image"};
}

// A boot sector with a BIOS parameter block: FAT, exFAT and NTFS.
std::optional<VolumeKind> boot_sector(FileReads &file) {
  const Bytes b = file.at(0, 512);
  if (b.size() < 512 || b[510] != 0x55 || b[511] != 0xaa) return std::nullopt;
  const bool jump = (b[0] == 0xeb && b[2] == 0x90) || b[0] == 0xe9;
  if (!jump) return std::nullopt;
  const std::string head = format("DOS/MBR boot sector, code offset 0x%x+2, OEM-ID \"", b[1]) + text(b, 3, 8) + "\"";
  if (holds(b, 3, "EXFAT   ")) return VolumeKind{"DOS/MBR boot sector, exFAT filesystem", binary_mime};
  if (holds(b, 3, "NTFS    ")) {
    return VolumeKind{head + format("; NTFS, sectors %llu, $MFT start cluster %llu, $MFTMirror start cluster %llu, "
                                    "serial number 0%016llx",
                                    static_cast<unsigned long long>(le64(b, 0x28)),
                                    static_cast<unsigned long long>(le64(b, 0x30)),
                                    static_cast<unsigned long long>(le64(b, 0x38)),
                                    static_cast<unsigned long long>(le64(b, 0x48))),
                      binary_mime};
  }
  // FAT: a sane parameter block, then the file system type its extended
  // block names (FAT32's further on).
  const std::uint32_t bytes_per_sector = le16(b, 11), per_cluster = b[13], fats = b[16];
  const bool sane = bytes_per_sector >= 512 && bytes_per_sector <= 4096 &&
                    (bytes_per_sector & (bytes_per_sector - 1)) == 0 && per_cluster != 0 &&
                    (per_cluster & (per_cluster - 1)) == 0 && le16(b, 14) != 0 && (fats == 1 || fats == 2);
  if (!sane) return std::nullopt;
  const bool fat32 = holds(b, 82, "FAT32");
  const std::size_t extended = fat32 ? 64 : 36;  // the extended block's drive number
  int bits = fat32 ? 32 : holds(b, 54, "FAT16") ? 16 : holds(b, 54, "FAT12") ? 12 : 0;
  if (bits == 0) return std::nullopt;
  std::string out = head + format(", Media descriptor 0x%x", b[21]);
  if (b[extended + 2] == 0x29) {  // the extended signature: serial number and label follow
    out += format(", serial number 0x%x", le32(b, extended + 3));
    const std::string label = text(b, extended + 7, 11);
    out += label.empty() || label == "NO NAME    " ? ", unlabeled" : ", label: \"" + label + "\"";
  }
  out += format(", FAT (%d bit)", bits);
  return VolumeKind{out, binary_mime};
}

// A DOS/MBR partition table: its entries, and a GPT header behind a
// protective one.
std::optional<VolumeKind> partition_table(FileReads &file) {
  const Bytes b = file.at(0, 1024);
  if (b.size() < 512 || b[510] != 0x55 || b[511] != 0xaa) return std::nullopt;
  std::string out = "DOS/MBR boot sector";
  int listed = 0;
  bool protective = false;
  for (int p = 0; p < 4; ++p) {
    const std::size_t e = 446 + 16 * static_cast<std::size_t>(p);
    const unsigned type = b[e + 4];
    // Only 0x00 and 0x80 are boot flags: anything else is no partition table.
    if (b[e] != 0 && b[e] != 0x80) return VolumeKind{out, binary_mime};
    if (type == 0) continue;
    protective = protective || type == 0xee;
    const auto chs = [&](std::size_t at) {
      return format("(0x%x,%u,%u)", (b[at + 1] & 0xc0u) << 2 | b[at + 2], b[at], b[at + 1] & 0x3fu);
    };
    out += format("; partition %d : ID=0x%x, ", p + 1, type);
    if (b[e] == 0x80) out += "active, ";
    out += "start-CHS " + chs(e + 1) + ", end-CHS " + chs(e + 5) +
           format(", startsector %u, %u sectors", le32(b, e + 8), le32(b, e + 12));
    ++listed;
  }
  // file(1) says so of a table of one partition.
  if (listed == 1) out += ", extended partition table (last)";
  if (protective && holds(b, 512, "EFI PART")) out += "; GPT partition table";
  return VolumeKind{out, binary_mime};
}

}  // namespace

std::optional<VolumeKind> volume_kind(FileReads &file) {
  for (auto *probe : {luks, xfs, swap, ext, boot_sector, iso9660, btrfs, partition_table})
    if (auto kind = probe(file)) return kind;
  return std::nullopt;
}

}  // namespace host
