// File systems, encrypted volumes and partition tables, known by
// structures that may lie past a file's first block (ISO 9660's volume
// descriptor at 32 KiB, Btrfs's superblock at 64 KiB) and described with
// the values they hold, in the words file(1) uses: images in files, and
// block devices read with -s.
#pragma once

#include <optional>
#include <string>

#include "engine/describe/file_reads.h"

namespace host {

struct VolumeKind {
  std::string description;  // "ISO 9660 CD-ROM filesystem data 'NAME'"
  const char *mime;         // "application/x-iso9660-image", ...
};

// The first kind whose structures the file holds, tried from the most
// telling to the least (a partition table, which many of the others also
// carry, last); none when it holds none of them.
std::optional<VolumeKind> volume_kind(FileReads &file);

}  // namespace host
