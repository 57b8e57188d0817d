#include "cli/read/inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/read/file_status.h"
#include "cli/read/safe_open.h"

namespace cli {
namespace {

// What is read of every file. Only while it still looks like text is a
// file read on, up to the sample size (the window text is judged on): a
// binary file's kind is in its first bytes, and what its describers need
// beyond them is read where their headers point.
constexpr std::size_t first_block = 4096;

// Reads up to limit bytes of fd into sample's buffer (which holds limit)
// from got on; false on a read error (finding says why).
bool read_into(int fd, std::size_t limit, Sample &sample, std::size_t &got, Finding &finding) {
  while (got < limit) {
    const ssize_t n = read(fd, sample.bytes.data() + got, limit - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Opened without waiting: a file system that honours that for regular
      // files asks to wait now, and is let to.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && blocking(fd)) continue;
      finding = failure("cannot read", errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the leading bytes of the open file fd, whose status is st, into sample.
bool read_leading(int fd, const struct stat &st, int size, Sample &sample, Finding &finding) {
  const auto wanted = static_cast<std::size_t>(size);
  // The buffer holds what the file can give: its size when known, else the
  // sample size, allocated once and left unwritten (the pages a file does
  // not fill cost nothing), so that a large --bytes costs nothing for small
  // files and no buffer is copied as it grows.
  // Reading stops at the known size: no extra read just to meet the file's end.
  const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
  const std::size_t limit = sized ? std::min(wanted, static_cast<std::size_t>(st.st_size)) : wanted;
  if (sample.bytes.size() < limit) grow_once(sample.bytes, limit);
  const std::size_t block = std::min(limit, first_block);
  std::size_t got = 0;
  if (!read_into(fd, block, sample, got, finding)) return false;
  if (got == block && limit > block && host::looks_like_text({sample.bytes.data(), got}) &&
      !read_into(fd, limit, sample, got, finding))
    return false;
  sample.length = static_cast<int>(got);
  sample.size = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
  sample.mode = st.st_mode;
  // With a zero-size sample nothing was read: the file's size has to tell
  // (only a regular file's size does).
  sample.empty = got == 0 && (wanted > 0 || (S_ISREG(st.st_mode) && st.st_size == 0));
  return true;
}

}  // namespace

DirectoryCache::~DirectoryCache() {
  if (fd_ >= 0) close(fd_);
}

int DirectoryCache::open(std::string_view dir) {
  if (dir == dir_ && (fd_ >= 0 || failed_)) return fd_;
  if (fd_ >= 0) close(fd_);
  dir_.assign(dir);
  // O_PATH: the directory is only a starting point, never read.
  fd_ = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  failed_ = fd_ < 0;
  return fd_;
}

bool read_sample(const char *path, bool follow_links, int size, Sample &sample, Finding &finding) {
  return read_sample(path, Looking{.follow_links = follow_links, .size = size}, sample, finding);
}

bool read_sample(const char *path, const Looking &how, Sample &sample, Finding &finding, Descriptor *keep) {
  if (is_standard_input(path)) {
    if (!read_sample_from(STDIN_FILENO, how, sample, finding)) return false;
    if (keep != nullptr) *keep = Descriptor(STDIN_FILENO, false);
    return true;
  }
  return read_sample_at(place_of(path, sample.directory), how, false, sample, finding, keep);
}

bool read_sample_from(int fd, const Looking &how, Sample &sample, Finding &finding) {
  struct stat st {};
  if (descriptor_status(fd, st) != 0) {
    finding = failure("cannot read", errno);
    return false;
  }
  return read_leading(fd, st, how.size, sample, finding);
}

void take_sample(const unsigned char *data, std::size_t length, int size, Sample &sample) {
  // As read_leading reads a file of that size: the first block, and the
  // rest of the window only while it looks like text.
  const auto wanted = static_cast<std::size_t>(size);
  const std::size_t limit = std::min(wanted, length);
  if (sample.bytes.size() < limit) grow_once(sample.bytes, limit);
  std::size_t got = std::min(limit, first_block);
  if (got == first_block && limit > got && host::looks_like_text({data, got})) got = limit;
  if (got > 0) std::memcpy(sample.bytes.data(), data, got);
  sample.length = static_cast<int>(got);
  sample.size = static_cast<long long>(length);
  sample.mode = S_IFREG;
  sample.empty = length == 0;
}

bool read_sample_at(const Place &at, const Looking &how, bool listed_regular, Sample &sample, Finding &finding,
                    Descriptor *keep) {
  sample.size = 0;
  // A file the listing gave as regular is opened at once: the opened
  // descriptor's status below decides, as it does after a status check (a
  // swap between the listing and the open is the same race as one between
  // the check and the open).
  if (!listed_regular) {
    struct stat st {};
    if (fstatat(at.dir, at.name, &st, how.follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      // With -L, a link to nothing or a loop is still described as a link.
      finding = how.follow_links ? link_failure(at, errno) : failure("cannot open", errno);
      return false;
    }
    // Devices are never opened unless -s asks: opening one can act on it.
    if (!readable_kind(st, how.special_files)) {
      finding = describe_special(at, st);
      return false;
    }
  }
  struct stat now {};
  Descriptor fd = open_checked(at, how.follow_links, how.special_files, now, finding, how.keep_atime);
  if (!fd || !read_leading(fd.get(), now, how.size, sample, finding)) return false;
  if (keep != nullptr) *keep = std::move(fd);
  return true;
}

host::SampleSource sample_source(const Sample &sample) {
  std::optional<std::uint64_t> size;
  if (sample.size > 0) size = static_cast<std::uint64_t>(sample.size);
  return host::SampleSource(sample.bytes.data(), static_cast<std::size_t>(sample.length), size);
}

Finding finding_for(const host::Engine &engine, const char *name, int index, const Sample &sample,
                    const host::SampleContent &content, bool want_charset, const host::ByteSource *source) {
  Finding finding;
  if (sample.empty && (index < 0 || engine.catch_all(static_cast<std::size_t>(index)))) {
    finding.kind = Finding::Kind::empty;
    return finding;
  }
  finding.kind = index < 0 ? Finding::Kind::unrecognised : Finding::Kind::entry;
  finding.entry = index;
  const bool kind_needs_text =
      index >= 0 && engine.database().entries()[static_cast<std::size_t>(index)].kind_has_text;
  if (want_charset || kind_needs_text) {
    finding.content = content.text();
    finding.content_known = true;
  }
  // Values are read only for an entry that shows some, or has additions to try.
  if (index >= 0 && engine.describes(static_cast<std::size_t>(index))) {
    if (source != nullptr) {
      finding.text = engine.describe(static_cast<std::size_t>(index), name, content, *source);
    } else {
      const host::SampleSource own = sample_source(sample);
      finding.text = engine.describe(static_cast<std::size_t>(index), name, content, own);
    }
    finding.valued = true;
  }
  return finding;
}

Finding classify_content(const host::Engine &engine, const char *path, const Sample &sample,
                         const host::SampleContent &content, bool want_charset) {
  return finding_for(engine, path, engine.classify(path, content), sample, content, want_charset);
}

Finding classify_sample(const host::Engine &engine, const char *path, const Sample &sample, bool want_charset) {
  const host::SampleContent content(sample.bytes.data(), sample.length);
  return classify_content(engine, path, sample, content, want_charset);
}

}  // namespace cli
