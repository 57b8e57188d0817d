#include "cli/read/uncompress.h"

#include <new>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/read/archive_calls.h"

namespace cli {
namespace {

struct Format {
  std::string_view magic;
  Compression compression;
  int filter;                      // libarchive's code for it
  decltype(ArchiveCalls::filter_gzip) ArchiveCalls::*support;  // registers its reader
};

using namespace std::string_view_literals;

// The magic numbers are the formats' own: file(1) and libarchive know them
// by the same bytes.
const std::array<Format, 6> formats = {{
    {"\x1f\x8b"sv, {"gzip compressed data", "application/gzip"}, ARCHIVE_FILTER_GZIP,
     &ArchiveCalls::filter_gzip},
    {"\x1f\x9d"sv, {"compress'd data", "application/x-compress"}, ARCHIVE_FILTER_COMPRESS,
     &ArchiveCalls::filter_compress},
    {"BZh"sv, {"bzip2 compressed data", "application/x-bzip2"}, ARCHIVE_FILTER_BZIP2,
     &ArchiveCalls::filter_bzip2},
    {"\xfd" "7zXZ\0"sv, {"XZ compressed data", "application/x-xz"}, ARCHIVE_FILTER_XZ, &ArchiveCalls::filter_xz},
    {"\x28\xb5\x2f\xfd"sv, {"Zstandard compressed data", "application/zstd"}, ARCHIVE_FILTER_ZSTD,
     &ArchiveCalls::filter_zstd},
    {"\x5d\0\0"sv, {"LZMA compressed data", "application/x-lzma"}, ARCHIVE_FILTER_LZMA,
     &ArchiveCalls::filter_lzma},
}};

const Format *format_of(const unsigned char *sample, int length) {
  const std::string_view head(reinterpret_cast<const char *>(sample), static_cast<std::size_t>(std::max(length, 0)));
  for (const auto &format : formats)
    if (head.substr(0, format.magic.size()) == format.magic) return &format;
  return nullptr;
}

// libarchive reads the sample already in memory first, then the rest of
// the file: nothing is read twice and standard input works as well. While
// recording, what is read from the file is also kept, so that a second
// reader can be given the same data again (replay).
struct Feed {  // NOLINT(cppcoreguidelines-pro-type-member-init): buffer, below
  const ArchiveCalls *calls = nullptr;
  const unsigned char *head = nullptr;
  std::size_t head_length = 0;
  int fd = -1;
  bool head_given = false;
  bool recording = false;
  std::vector<unsigned char> recorded;
  std::size_t replayed = 0;  // how much of recorded the current reader has had
  std::array<unsigned char, 1 << 16> buffer;  // left unset: each read fills what it hands on

  // Starts over for another reader: the head, then what was recorded, then the file.
  void replay() {
    head_given = false;
    recording = false;
    replayed = 0;
  }
};

la_ssize_t feed(struct archive *archive, void *data, const void **block) {
  auto &in = *static_cast<Feed *>(data);
  if (!in.head_given) {
    in.head_given = true;
    if (in.head_length > 0) {
      *block = in.head;
      return static_cast<la_ssize_t>(in.head_length);
    }
  }
  if (!in.recording && in.replayed < in.recorded.size()) {
    *block = in.recorded.data() + in.replayed;
    const std::size_t n = in.recorded.size() - in.replayed;
    in.replayed = in.recorded.size();
    return static_cast<la_ssize_t>(n);
  }
  if (in.fd < 0) return 0;
  for (;;) {
    const ssize_t n = read(in.fd, in.buffer.data(), in.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      in.calls->set_error(archive, errno, "%s", std::strerror(errno));
      return -1;
    }
    if (in.recording) in.recorded.insert(in.recorded.end(), in.buffer.data(), in.buffer.data() + n);
    *block = in.buffer.data();
    return n;
  }
}

struct ArchiveFree {
  const ArchiveCalls *calls;
  void operator()(struct archive *a) const { calls->read_free(a); }
};

// A step libarchive failed for want of memory is no sign of broken data:
// it goes up as the out-of-memory it is, instead of leaving the file
// described as if nothing were inside.
void check_memory(const ArchiveCalls &calls, struct archive *archive) {
  if (archive == nullptr || calls.error_number(archive) == ENOMEM) throw std::bad_alloc();
}

}  // namespace

const Compression *compression_of(const unsigned char *sample, int length) {
  const Format *format = format_of(sample, length);
  return format == nullptr ? nullptr : &format->compression;
}

bool uncompress(const unsigned char *head, int length, int fd, int size, SampleBytes &out, int &out_length) {
  out_length = 0;
  const Format *format = format_of(head, length);
  if (format == nullptr || size <= 0) return false;
  const ArchiveCalls *calls = archive_calls();
  if (calls == nullptr) return false;
  // Only the format the magic names, and only when libarchive reads it
  // itself: ARCHIVE_WARN means it would run an outside program instead.
  // The raw format hands over the data as they are; the empty one, a stream
  // that holds nothing.
  const auto reader = [&](bool one_layer) {
    std::unique_ptr<struct archive, ArchiveFree> archive(calls->read_new(), ArchiveFree{calls});
    check_memory(*calls, archive.get());
    const auto failed = [&](int status) {
      if (status == ARCHIVE_OK) return false;
      check_memory(*calls, archive.get());
      return true;
    };
    if (failed((calls->*(format->support))(archive.get()))) return decltype(archive)(nullptr, ArchiveFree{calls});
    // Set rather than detected, the filter undoes one layer and no more.
    if (one_layer && failed(calls->append_filter(archive.get(), format->filter))) return decltype(archive)(nullptr, ArchiveFree{calls});
    if (failed(calls->format_raw(archive.get())) ||
        failed(calls->format_empty(archive.get())))
      return decltype(archive)(nullptr, ArchiveFree{calls});
    return archive;
  };
  // Detected first, which checks the stream's header (a broken stream is no
  // stream, where a set filter would make it an empty one). Detection goes
  // on through every layer of the same compression, and file(1) looks
  // inside one: data compressed more than once are read again, from what
  // detection was given, with the filter set.
  auto in = std::make_unique<Feed>();
  in->head = head;
  in->head_length = static_cast<std::size_t>(length);
  in->fd = fd;
  in->calls = calls;
  in->recording = true;
  const auto opened = [&](std::unique_ptr<struct archive, ArchiveFree> &a) {
    if (!a) return false;
    if (calls->read_open(a.get(), in.get(), nullptr, feed, nullptr) == ARCHIVE_OK) return true;
    check_memory(*calls, a.get());
    return false;
  };
  auto archive = reader(false);
  if (!opened(archive)) return false;
  if (calls->filter_code(archive.get(), 0) != format->filter) return false;
  // The filters, and the file itself as the last. (What was recorded is
  // kept while the second reader may still hold a block of it.)
  if (calls->filter_count(archive.get()) > 2) {
    archive.reset();
    in->replay();
    archive = reader(true);
    if (!opened(archive)) return false;
  } else {
    in->recording = false;
    std::vector<unsigned char>().swap(in->recorded);
  }
  struct archive_entry *entry = nullptr;
  const int header = calls->next_header(archive.get(), &entry);
  // A stream of nothing has no entry: its data are empty.
  if (header == ARCHIVE_EOF) return true;
  if (header != ARCHIVE_OK) {
    check_memory(*calls, archive.get());
    return false;
  }
  const auto wanted = static_cast<std::size_t>(size);
  std::size_t got = 0;
  bool broken = false;
  // One buffer of the sample size, of which only what the data fill costs
  // memory: no copy as it grows, so the peak is about --bytes.
  if (out.size() < wanted) grow_once(out, wanted);
  while (got < wanted) {
    const la_ssize_t n = calls->read_data(archive.get(), out.data() + got, wanted - got);
    if (n < 0) {
      check_memory(*calls, archive.get());
      broken = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out_length = static_cast<int>(got);
  return !broken || got > 0;
}

std::string_view inner_name(std::string_view name, std::vector<char> &scratch) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> suffixes = {{
      {".gz", ""}, {".z", ""}, {".Z", ""}, {".bz2", ""}, {".xz", ""}, {".lzma", ""}, {".zst", ""},
      {".tgz", ".tar"}, {".tbz2", ".tar"}, {".txz", ".tar"}, {".tzst", ".tar"},
  }};
  for (const auto &[suffix, replacement] : suffixes) {
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    if (stem.ends_with('/')) continue;
    scratch.assign(stem.begin(), stem.end());
    scratch.insert(scratch.end(), replacement.begin(), replacement.end());
    scratch.push_back('\0');
    return {scratch.data(), scratch.size() - 1};
  }
  scratch.assign(name.begin(), name.end());
  scratch.push_back('\0');
  return {scratch.data(), scratch.size() - 1};
}

}  // namespace cli
