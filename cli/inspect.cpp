#include "cli/inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

std::string device_numbers(const struct stat &st) {
  return "(" + std::to_string(major(st.st_rdev)) + "/" + std::to_string(minor(st.st_rdev)) + ")";
}

Finding describe_special(const char *path, const struct stat &st) {
  switch (st.st_mode & S_IFMT) {
    case S_IFDIR:
      return special("directory", "inode/directory");
    case S_IFLNK: {
      char target[PATH_MAX];
      const ssize_t length = readlink(path, target, sizeof target);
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

bool read_sample(const char *path, bool follow_links, int size, Sample &sample, Finding &finding) {
  struct stat st;
  if ((follow_links ? stat(path, &st) : lstat(path, &st)) != 0) {
    const int error = errno;
    // With -L, a link whose target is missing is still described as a link.
    if (follow_links && lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
      finding = describe_special(path, st);
      finding.text = "broken " + finding.text;
      return false;
    }
    finding = failure("cannot open", error);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    finding = describe_special(path, st);
    return false;
  }
  // O_NONBLOCK: a regular file swapped for a FIFO after the status was taken
  // must not hang the run.
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    finding = failure("cannot open", errno);
    return false;
  }
  const auto wanted = static_cast<std::size_t>(size);
  if (sample.bytes.size() < wanted) sample.bytes.resize(wanted);
  // Stop once the file's known size is read: no extra read just to meet its end.
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = read(fd, sample.bytes.data() + got, wanted - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      finding = failure("cannot read", error);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (st.st_size > 0 && got >= static_cast<std::size_t>(st.st_size)) break;
  }
  close(fd);
  sample.length = static_cast<int>(got);
  // With a zero-size sample nothing was read: the file's size has to tell.
  sample.empty = got == 0 && (wanted > 0 || st.st_size == 0);
  return true;
}

Finding classify_sample(const host::Engine &engine, const char *path, const Sample &sample) {
  Finding finding;
  const int index = engine.classify(path, sample.bytes.data(), sample.length);
  if (sample.empty && (index < 0 || engine.catch_all(static_cast<std::size_t>(index)))) {
    finding.kind = Finding::Kind::empty;
    return finding;
  }
  finding.kind = index < 0 ? Finding::Kind::unrecognised : Finding::Kind::entry;
  finding.entry = index;
  return finding;
}

Finding inspect(const host::Engine &engine, const char *path, bool follow_links, int size, Sample &sample) {
  Finding finding;
  if (!read_sample(path, follow_links, size, sample, finding)) return finding;
  return classify_sample(engine, path, sample);
}

}  // namespace cli
