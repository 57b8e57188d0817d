#include "cli/read/file_status.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace cli {
namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "(" + std::string.
std::string device_numbers(const struct stat &st) {
  std::string out = "(";
  out.append(std::to_string(major(st.st_rdev))).append("/").append(std::to_string(minor(st.st_rdev))).append(")");
  return out;
}

// "symbolic link to TARGET", or "broken symbolic link to TARGET" (which -E
// counts as a file that cannot be read).
Finding symbolic_link(const Place &at, bool broken) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(at.dir, at.name, target, sizeof target);
  if (length < 0) return failure("cannot read link", errno);
  Finding finding = special(std::string(broken ? "broken " : "") + "symbolic link to " +
                                std::string(target, static_cast<std::size_t>(length)),
                            "inode/symlink");
  finding.dead_link = broken;
  return finding;
}

}  // namespace

Finding failure(const char *what, int error) {
  Finding f;
  f.kind = Finding::Kind::error;
  f.error = error;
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

Place place_of(const char *path, DirectoryCache &cache) {
  const std::string_view whole(path);
  // memrchr compares a vector of bytes at a time; rfind, one byte.
  const void *last = memrchr(whole.data(), '/', whole.size());
  // A name without a directory, a trailing slash (the last part must then be
  // a directory) and a path too long for the system are left whole.
  if (last == nullptr) return {AT_FDCWD, path};
  const auto slash = static_cast<std::size_t>(static_cast<const char *>(last) - whole.data());
  if (slash + 1 == whole.size() || whole.size() >= PATH_MAX) return {AT_FDCWD, path};
  const int dir = cache.open(slash == 0 ? whole.substr(0, 1) : whole.substr(0, slash));
  if (dir < 0) return {AT_FDCWD, path};
  return {dir, path + slash + 1};
}

Finding describe_special(const Place &at, const struct stat &st) {
  switch (st.st_mode & S_IFMT) {
    case S_IFDIR:
      return special("directory", "inode/directory");
    case S_IFLNK: {
      // As file(1) does, the link's target is looked for (one status call
      // more): a link to nothing, or one in a loop, is broken.
      struct stat target {};
      return symbolic_link(at, fstatat(at.dir, at.name, &target, 0) != 0);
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

Finding link_failure(const Place &at, int error) {
  struct stat st {};
  if (error == ELOOP || error == ENOENT || error == ENOTDIR) {
    if (fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (error != ELOOP) return symbolic_link(at, true);
      Finding finding = special("symbolic link in a loop", "inode/symlink");
      finding.dead_link = true;
      return finding;
    }
  }
  return failure("cannot open", error);
}

}  // namespace cli
