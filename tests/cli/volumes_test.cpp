// File systems, encrypted volumes and partition tables, on images that the
// test makes with Debian's tools (small, sparse where they must be large),
// with the values the tools are told to write (labels, UUIDs, serials), and
// on a loop device read with -s. The lines are written as file(1) prints
// them; where a value depends on the tool's version it is matched loosely.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(std::string(path == nullptr ? "" : path) + ":/usr/sbin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a shell command in the images' folder; true when it succeeded.
Outcome sh(const std::string &command) {
  const std::string dir = tree().path("volumes");
  fs::create_directories(dir);
  const char *path = std::getenv("PATH");
  RunOptions how;
  how.cwd = dir;
  how.environment = {{"PATH", std::string(path == nullptr ? "/usr/bin:/bin" : path) + ":/usr/sbin:/sbin"}};
  return run("/bin/sh", {"-c", command}, how);
}

std::string image(const std::string &name) { return tree().path("volumes/" + name); }

// A UUID of this process's own: mkfs.btrfs refuses one that another
// process's image on the same machine holds at that moment (the suite runs
// beside its sanitized copy), so no two test processes share it.
std::string process_uuid() {
  char text[40];
  std::snprintf(text, sizeof text, "0a1b2c3d-4e5f-4a6b-8c7d-%012llx",
                static_cast<unsigned long long>(getpid()) & 0xffffffffffffull);
  return text;
}
const std::string uuid = process_uuid();

struct Case {
  const char *tool;       // skipped, saying so, without it
  std::string name;       // the image's file name
  std::string make;       // the shell command that makes it
  std::string expected;   // a regular expression for the whole line
  const char *mime = "application/octet-stream";
};

std::string quoted(const std::string &text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

std::vector<Case> cases() {
  const std::string u = quoted(uuid);
  return {
      {"genisoimage", "cd.iso", "mkdir -p iso && echo hi > iso/a.txt && genisoimage -quiet -V MYVOLUME -o cd.iso iso",
       quoted("ISO 9660 CD-ROM filesystem data 'MYVOLUME'"), "application/x-iso9660-image"},
      {"xorriso", "x.iso", "mkdir -p iso && echo hi > iso/a.txt && xorriso -as mkisofs -quiet -V XORRISO -o x.iso iso",
       quoted("ISO 9660 CD-ROM filesystem data 'XORRISO'"), "application/x-iso9660-image"},
      {"mkfs.ext2", "ext2.img", "truncate -s 4M ext2.img && mkfs.ext2 -q -F -L two -U " + uuid + " ext2.img",
       quoted("Linux rev 1.0 ext2 filesystem data, UUID=" + uuid + ", volume name \"two\" (large files)")},
      {"mkfs.ext3", "ext3.img", "truncate -s 8M ext3.img && mkfs.ext3 -q -F -U " + uuid + " ext3.img",
       quoted("Linux rev 1.0 ext3 filesystem data, UUID=" + uuid + " (large files)")},
      {"mkfs.ext4", "ext4.img", "truncate -s 8M ext4.img && mkfs.ext4 -q -F -O 64bit,huge_file -L four -U " + uuid + " ext4.img",
       quoted("Linux rev 1.0 ext4 filesystem data, UUID=" + uuid +
              ", volume name \"four\" (extents) (64bit) (large files) (huge files)")},
      {"mkfs.ext4", "ext4-small.img",
       "truncate -s 8M ext4-small.img && mkfs.ext4 -q -F -O ^64bit,^huge_file -U " + uuid + " ext4-small.img",
       quoted("Linux rev 1.0 ext4 filesystem data, UUID=" + uuid + " (extents) (large files)")},
      {"mkfs.vfat", "fat12.img", "truncate -s 8M fat12.img && mkfs.vfat -F 12 -n LABEL12 -i 1234abcd fat12.img",
       quoted("DOS/MBR boot sector, code offset 0x3c+2, OEM-ID \"mkfs.fat\", Media descriptor 0xf8, "
              "serial number 0x1234abcd, label: \"LABEL12    \", FAT (12 bit)")},
      {"mkfs.vfat", "fat16.img", "truncate -s 20M fat16.img && mkfs.vfat -F 16 -i 0badcafe fat16.img",
       quoted("DOS/MBR boot sector, code offset 0x3c+2, OEM-ID \"mkfs.fat\", Media descriptor 0xf8, "
              "serial number 0xbadcafe, unlabeled, FAT (16 bit)")},
      {"mkfs.vfat", "fat32.img", "truncate -s 40M fat32.img && mkfs.vfat -F 32 -n THIRTYTWO -i 00c0ffee fat32.img",
       quoted("DOS/MBR boot sector, code offset 0x58+2, OEM-ID \"mkfs.fat\", Media descriptor 0xf8, "
              "serial number 0xc0ffee, label: \"THIRTYTWO  \", FAT (32 bit)")},
      {"mkfs.exfat", "exfat.img", "truncate -s 8M exfat.img && mkfs.exfat exfat.img",
       quoted("DOS/MBR boot sector, exFAT filesystem")},
      {"mkntfs", "ntfs.img", "truncate -s 8M ntfs.img && mkntfs -q -F ntfs.img",
       quoted("DOS/MBR boot sector, code offset 0x52+2, OEM-ID \"NTFS    \"; NTFS, sectors 16383, ") +
           "\\$MFT start cluster [0-9]+, \\$MFTMirror start cluster [0-9]+, serial number 0[0-9a-f]{16}"},
      {"mkfs.btrfs", "btrfs.img", "truncate -s 128M btrfs.img && mkfs.btrfs -q -L BLABEL -U " + uuid + " btrfs.img",
       quoted("BTRFS Filesystem label \"BLABEL\", sectorsize 4096, nodesize 16384, leafsize 16384, UUID=" + uuid +
              ", ") +
           "[0-9]+/134217728 bytes used, 1 devices"},
      {"mkfs.btrfs", "btrfs-bare.img", "truncate -s 128M btrfs-bare.img && mkfs.btrfs -q -U " + uuid + " btrfs-bare.img",
       quoted("BTRFS Filesystem sectorsize 4096, nodesize 16384, leafsize 16384, UUID=" + uuid + ", ") +
           "[0-9]+/134217728 bytes used, 1 devices"},
      {"mkfs.xfs", "xfs.img", "truncate -s 300M xfs.img && mkfs.xfs -q -L XLABEL xfs.img",
       quoted("SGI XFS filesystem data (blksz 4096, inosz 512, v2 dirs)")},
      {"mkswap", "swap.img", "truncate -s 4M swap.img && mkswap -L SWAPPY -U " + uuid + " swap.img",
       quoted("Linux swap file, 4k page size, little endian, version 1, size 1023 pages, 0 bad pages, LABEL=SWAPPY, UUID=" +
              uuid)},
      {"mkswap", "swap-bare.img", "truncate -s 4M swap-bare.img && mkswap -U " + uuid + " swap-bare.img",
       quoted("Linux swap file, 4k page size, little endian, version 1, size 1023 pages, 0 bad pages, no label, UUID=" +
              uuid)},
      {"cryptsetup", "luks1.img",
       "truncate -s 20M luks1.img && echo pw | cryptsetup luksFormat -q --type luks1 --pbkdf-force-iterations 1000 "
       "--cipher aes-xts-plain64 --hash sha256 --key-size 512 --uuid " + uuid + " luks1.img -",
       quoted("LUKS encrypted file, ver 1 [aes, xts-plain64, sha256] UUID: " + uuid + ", at 0x1000 data, 64 key bytes"),
       "application/x-raw-disk-image"},
      {"cryptsetup", "luks2.img",
       "truncate -s 20M luks2.img && echo pw | cryptsetup luksFormat -q --type luks2 --pbkdf pbkdf2 "
       "--pbkdf-force-iterations 1000 --uuid " + uuid + " luks2.img -",
       "LUKS encrypted file, ver 2, header size 16384, ID [0-9]+, algo sha256, salt 0x[0-9a-f]{16}\\.\\.\\., UUID: " + u +
           ", crc 0x[0-9a-f]{16}\\.\\.\\.",
       "application/x-raw-disk-image"},
      {"sfdisk", "mbr1.img", "truncate -s 8M mbr1.img && printf 'label: dos\\n,4M,83\\n' | sfdisk -q mbr1.img",
       quoted("DOS/MBR boot sector; partition 1 : ID=0x83, start-CHS (0x0,32,33), end-CHS (0x0,162,34), "
              "startsector 2048, 8192 sectors, extended partition table (last)")},
      {"sfdisk", "mbr3.img",
       "truncate -s 8M mbr3.img && printf 'label: dos\\n,2M,83,*\\n,2M,7\\n,,5\\n' | sfdisk -q mbr3.img",
       quoted("DOS/MBR boot sector; partition 1 : ID=0x83, active, start-CHS (0x0,32,33), end-CHS (0x0,97,33), "
              "startsector 2048, 4096 sectors; partition 2 : ID=0x7, start-CHS (0x0,97,34), end-CHS (0x0,162,34), "
              "startsector 6144, 4096 sectors; partition 3 : ID=0x5, start-CHS (0x0,162,35), end-CHS (0x1,5,4), "
              "startsector 10240, 6144 sectors")},
      {"sfdisk", "gpt-sfdisk.img", "truncate -s 8M gpt-sfdisk.img && printf 'label: gpt\n,2M\n' | sfdisk -q gpt-sfdisk.img",
       quoted("DOS/MBR boot sector; partition 1 : ID=0xee, start-CHS (0x0,0,2), end-CHS (0x3ff,255,63), "
              "startsector 1, 16383 sectors, extended partition table (last); GPT partition table")},
      {"sfdisk", "mbr0.img", "truncate -s 8M mbr0.img && printf 'label: dos\\n' | sfdisk -q mbr0.img",
       quoted("DOS/MBR boot sector")},
      {"sgdisk", "gpt.img", "truncate -s 8M gpt.img && sgdisk -o -n 1:2048:+2M gpt.img",
       quoted("DOS/MBR boot sector; partition 1 : ID=0xee, start-CHS (0x0,0,2), end-CHS (0x1,5,4), "
              "startsector 1, 16383 sectors, extended partition table (last); GPT partition table")},
  };
}

TEST(Volumes, ImagesAreNamedWithTheirValues) {
  std::vector<std::string> missing;
  for (const Case &c : cases()) {
    if (!on_path(c.tool)) {
      missing.push_back(c.tool);
      continue;
    }
    const Outcome made = sh(c.make + " >/dev/null");
    ASSERT_EQ(made.status, 0) << c.make << "\n" << made.err;
    const Outcome got = classify({"-b", image(c.name)});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_TRUE(std::regex_match(got.out, std::regex(c.expected + "\n"))) << c.name << "\n  got: " << got.out
                                                                         << "  expected: " << c.expected;
    EXPECT_EQ(classify({"-b", "--mime-type", image(c.name)}).out, std::string(c.mime) + "\n") << c.name;
    // -e soft turns these off with the database's magic.
    EXPECT_EQ(classify({"-b", "-e", "soft", image(c.name)}).out, "data\n") << c.name;
  }
  if (!missing.empty()) GTEST_SKIP() << "not installed (scripts/setup.sh --all installs them): " << testing::PrintToString(missing);
}

// The structures are looked for only where the database names nothing, and
// an image cut short, or bytes that only look like one, are not taken for
// one.
TEST(Volumes, CutImagesAndLookalikesAreNotVolumes) {
  if (!on_path("genisoimage")) GTEST_SKIP() << "genisoimage is not installed (scripts/setup.sh --all installs it)";
  ASSERT_EQ(sh("mkdir -p iso && echo hi > iso/a.txt && genisoimage -quiet -V CUT -o whole.iso iso && "
               "head -c 32810 whole.iso > cut.iso && head -c 32808 whole.iso > shorter.iso && "
               "head -c 32773 whole.iso > shortest.iso").status,
            0);
  // As much of the name as the image holds, none, or no volume at all.
  EXPECT_EQ(classify({"-b", image("cut.iso")}).out, "ISO 9660 CD-ROM filesystem data 'CU'\n");
  EXPECT_EQ(classify({"-b", image("shorter.iso")}).out, "ISO 9660 CD-ROM filesystem data\n");
  EXPECT_EQ(classify({"-b", image("shortest.iso")}).out, "data\n");
  // 0x55 0xaa at 510 with entries that are no partition table's.
  std::string mbr(512, '\x01');
  mbr[510] = '\x55';
  mbr[511] = '\xaa';
  EXPECT_EQ(classify({"-b", write_file("lookalike", mbr)}).out, "DOS/MBR boot sector\n");
  // A file the database names keeps its name, whatever it holds further on.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png.resize(40000, '\0');
  png.replace(32768, 6, "\x01" "CD001");
  EXPECT_EQ(classify({"-b", write_file("png-with-cd", png)}).out, "PNG image data\n");
}

// A block device is described from its status unless -s asks to read it.
TEST(Volumes, ABlockDeviceIsReadWithS) {
  if (!on_path("mkfs.ext2") || !on_path("losetup")) GTEST_SKIP() << "mkfs.ext2 or losetup is not installed";
  ASSERT_EQ(sh("truncate -s 4M loop.img && mkfs.ext2 -q -F -L onloop -U " + uuid + " loop.img").status, 0);
  const Outcome attached = sh("losetup -f --show loop.img");
  if (attached.status != 0) GTEST_SKIP() << "no loop device can be made here: " << attached.err;
  const std::string device = attached.out.substr(0, attached.out.find('\n'));
  const Outcome plain = classify({"-b", device});
  const Outcome read = classify({"-b", "-s", device});
  sh("losetup -d '" + device + "'");
  EXPECT_EQ(plain.out.rfind("block special (7/", 0), 0u) << plain.out;
  EXPECT_EQ(read.out, "Linux rev 1.0 ext2 filesystem data, UUID=" + uuid + ", volume name \"onloop\" (large files)\n");
}

}  // namespace
}  // namespace cli_test
