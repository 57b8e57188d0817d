// Looking at one file as file(1) does: special files are described from
// their status alone and never opened; a regular file's leading bytes are
// read as the sample and the engine names it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/read/descriptor.h"
#include "engine/engine.h"
#include "engine/text/text.h"

namespace cli {

struct Finding {
  enum class Kind { entry, unrecognised, empty, special, error } kind = Kind::error;
  int entry = -1;            // Kind::entry: the database index
  std::string text;          // special: its description; error: the message; entry, when described: the description
  int error = 0;             // error: the system's error number
  bool valued = false;       // entry: text holds its description (values read, additions made)
  const char *mime = "";     // special
  bool dead_link = false;    // special: a broken link or a loop of links, which -E counts as an error
  // A regular file's text class, when the line needs it (a kind that holds
  // {text}, or a charset to print); otherwise left unknown.
  host::TextClass content;
  bool content_known = false;
  // Kind::entry, when a describer read the file's own headers: the whole
  // line and the MIME type they give, instead of the entry's.
  std::string described;
  const char *described_mime = nullptr;
  std::string described_kind;  // the same without the file's own details, for --summary
  bool no_charset = false;   // -e encoding: the charset is given as binary
  bool was_read = false;     // special: a file that was read (a volume), whose size counts
};

// The directory of the last file looked at, kept open so that the next file
// in the same directory is reached by its base name alone: lists name files
// directory by directory, and walking the whole path twice per file (status,
// then open) costs more than the rest of the work. A directory moved while
// its files are being looked at is followed where it went.
class DirectoryCache {
 public:
  DirectoryCache() = default;
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache &) = delete;
  DirectoryCache &operator=(const DirectoryCache &) = delete;

  // The descriptor of directory dir (AT_FDCWD for ""), or -1 when it cannot
  // be opened: the caller then uses the whole path, so that the reason given
  // for a failure is the one the system gives for that path.
  int open(std::string_view dir);

 private:
  std::string dir_;
  int fd_ = -1;
  bool failed_ = false;  // dir_ could not be opened
};

// An allocator that leaves the bytes a buffer grows by as they are, so that
// a buffer sized for --bytes costs only the pages that data are read into
// (a vector's resize would write zeros over all of it first).
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  explicit UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept {}
  template <class U>
  void construct(U *at) noexcept {
    ::new (static_cast<void *>(at)) U;
  }
  template <class U, class... Args>
  void construct(U *at, Args &&...args) {
    ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
  }
};
using SampleBytes = std::vector<unsigned char, UninitialisedAllocator<unsigned char>>;

// Makes bytes hold size, in a buffer of exactly that size when it must be
// replaced: a resize would make room for twice what it held.
inline void grow_once(SampleBytes &bytes, std::size_t size) {
  if (bytes.capacity() < size) {
    SampleBytes fresh;
    fresh.reserve(size);
    bytes.swap(fresh);
  }
  bytes.resize(size);
}

// A regular file's leading bytes. The buffer is reused from file to file.
struct Sample {
  SampleBytes bytes;  // sized once for the sample size; only what is read costs memory
  int length = 0;
  bool empty = false;  // the file has no bytes at all (not merely a zero-size sample)
  long long size = 0;  // a regular file's size, from the opened descriptor (0 for other kinds)
  unsigned mode = 0;   // the opened file's mode bits (st_mode)
  // Data held in memory whole (a buffer classified), which what lies past
  // the sample is read from instead of a descriptor; empty for a file.
  std::span<const unsigned char> held;
  DirectoryCache directory;
};

// Fills finding for a file that is not regular (or cannot be looked at) and
// returns false; returns true for a regular file whose sample was read.
bool read_sample(const char *path, bool follow_links, int size, Sample &sample, Finding &finding);

// How files are looked at.
struct Looking {
  bool follow_links = false;   // -L
  bool special_files = false;  // -s: devices and FIFOs are read, not described
  int size = 65536;            // the sample size: the window text is judged on
  bool keep_atime = false;     // -p: reading leaves the access time as it was
};

// "-", which names standard input: its data are read, whatever it is.
inline bool is_standard_input(std::string_view path) { return path == "-"; }

// read_sample as above, with -s, and "-" for standard input. When keep is
// given, the descriptor the sample came from is handed over, positioned
// after the sample, so that the caller can read on.
bool read_sample(const char *path, const Looking &how, Sample &sample, Finding &finding, Descriptor *keep = nullptr);

// read_sample for the data of the open descriptor fd, whatever it is, from
// its offset on (as standard input is read); fd stays open.
bool read_sample_from(int fd, const Looking &how, Sample &sample, Finding &finding);

// The sample of length bytes held in memory, as read_sample would take it
// from a regular file holding them (size: the window).
void take_sample(const unsigned char *data, std::size_t length, int size, Sample &sample);

struct Place;

// read_sample for the file at `at` (never standard input). listed_regular
// says that a directory listing gave the file as regular: its status is then
// not asked before it is opened, and the opened descriptor's own status
// still decides whether it is read (a device or FIFO that took the name is
// closed unread, as when the status was asked first).
bool read_sample_at(const Place &at, const Looking &how, bool listed_regular, Sample &sample, Finding &finding,
                    Descriptor *keep = nullptr);

// What the engine makes of a sample that read_sample produced for path;
// with want_charset the text class is always worked out, for the charset.
Finding classify_sample(const host::Engine &engine, const char *path, const Sample &sample, bool want_charset);
// The same, for a sample whose content the caller already holds.
Finding classify_content(const host::Engine &engine, const char *path, const Sample &sample,
                         const host::SampleContent &content, bool want_charset);
// The finding for entry index (-1: none) of the engine's answers for the
// file name and its sample:
// an empty file that only a catch-all entry names is empty. An entry whose
// description shows values reads them from source (the sample alone when
// null: values past it are left out).
Finding finding_for(const host::Engine &engine, const char *name, int index, const Sample &sample,
                    const host::SampleContent &content, bool want_charset, const host::ByteSource *source = nullptr);

// What can be read of the file without a descriptor: the data held in
// memory when there are some, else the sample.
inline std::span<const unsigned char> readable_bytes(const Sample &sample) {
  if (!sample.held.empty()) return sample.held;
  return {sample.bytes.data(), static_cast<std::size_t>(sample.length)};
}

// The sample as a source of values: the file's size is known for a regular file.
host::SampleSource sample_source(const Sample &sample);


}  // namespace cli
