#include "cli/inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace cli {
namespace {

Finding failure(const char *what, int error) {
  Finding f;
  f.kind = Finding::Kind::error;
  f.text = std::string(what) + " (" + std::strerror(error) + ")";
  return f;
}

Finding special(std::string text, const char *mime) {
  Finding f;
  f.kind = Finding::Kind::special;
  f.text = std::move(text);
  f.mime = mime;
  return f;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "(" + std::string.
std::string device_numbers(const struct stat &st) {
  std::string out = "(";
  out.append(std::to_string(major(st.st_rdev))).append("/").append(std::to_string(minor(st.st_rdev))).append(")");
  return out;
}

// Where a file is reached from: a directory descriptor and a name in it.
struct Place {
  int dir;
  const char *name;
};

Place place_of(const char *path, DirectoryCache &cache) {
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  // A name without a directory, a trailing slash (the last part must then be
  // a directory) and a path too long for the system are left whole.
  if (slash == std::string_view::npos || slash + 1 == whole.size() || whole.size() >= PATH_MAX)
    return {AT_FDCWD, path};
  const int dir = cache.open(slash == 0 ? whole.substr(0, 1) : whole.substr(0, slash));
  if (dir < 0) return {AT_FDCWD, path};
  return {dir, path + slash + 1};
}

Finding describe_special(const Place &at, const struct stat &st) {
  switch (st.st_mode & S_IFMT) {
    case S_IFDIR:
      return special("directory", "inode/directory");
    case S_IFLNK: {
      char target[PATH_MAX];
      const ssize_t length = readlinkat(at.dir, at.name, target, sizeof target);
      if (length < 0) return failure("cannot read link", errno);
      return special("symbolic link to " + std::string(target, static_cast<std::size_t>(length)), "inode/symlink");
    }
    case S_IFCHR:
      return special("character special " + device_numbers(st), "inode/chardevice");
    case S_IFBLK:
      return special("block special " + device_numbers(st), "inode/blockdevice");
    case S_IFIFO:
      return special("fifo (named pipe)", "inode/fifo");
    case S_IFSOCK:
      return special("socket", "inode/socket");
    default:
      return special("unknown file type", "application/octet-stream");
  }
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
  const Place at = place_of(path, sample.directory);
  struct stat st;
  if (fstatat(at.dir, at.name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    // With -L, a link whose target is missing is still described as a link.
    if (follow_links && fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      finding = describe_special(at, st);
      finding.text = "broken " + finding.text;
      return false;
    }
    finding = failure("cannot open", error);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    finding = describe_special(at, st);
    return false;
  }
  // O_NONBLOCK: a regular file swapped for a FIFO after the status was taken
  // must not hang the run.
  const int fd = openat(at.dir, at.name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    finding = failure("cannot open", errno);
    return false;
  }
  const auto wanted = static_cast<std::size_t>(size);
  // The buffer holds what the file can give: its size when known, so that a
  // large --bytes costs nothing for small files; a file that reports no size
  // (those under /proc) gets room as it yields bytes. Reading stops at the
  // known size: no extra read just to meet the file's end.
  const std::size_t limit = st.st_size > 0 ? std::min(wanted, static_cast<std::size_t>(st.st_size)) : wanted;
  constexpr std::size_t first_room = 1 << 16;
  if (st.st_size > 0 && sample.bytes.size() < limit) sample.bytes.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    if (got == sample.bytes.size()) sample.bytes.resize(std::min(limit, std::max(2 * got, first_room)));
    const ssize_t n = read(fd, sample.bytes.data() + got, std::min(limit, sample.bytes.size()) - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      finding = failure("cannot read", error);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  sample.length = static_cast<int>(got);
  // With a zero-size sample nothing was read: the file's size has to tell.
  sample.empty = got == 0 && (wanted > 0 || st.st_size == 0);
  return true;
}

Finding classify_content(const host::Engine &engine, const char *path, const Sample &sample,
                         const host::SampleContent &content, bool want_charset) {
  Finding finding;
  const int index = engine.classify(path, content);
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
  return finding;
}

Finding classify_sample(const host::Engine &engine, const char *path, const Sample &sample, bool want_charset) {
  const host::SampleContent content(sample.bytes.data(), sample.length);
  return classify_content(engine, path, sample, content, want_charset);
}

Finding inspect(const host::Engine &engine, const char *path, bool follow_links, int size, Sample &sample,
                bool want_charset) {
  Finding finding;
  if (!read_sample(path, follow_links, size, sample, finding)) return finding;
  return classify_sample(engine, path, sample, want_charset);
}

}  // namespace cli
