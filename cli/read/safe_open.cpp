#include "cli/read/safe_open.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace cli {

int descriptor_status(int fd, struct stat &st) {
#if defined(__x86_64__) && !defined(__ILP32__) && defined(SYS_fstat)
  // x86-64's struct stat is the kernel's.
  return static_cast<int>(syscall(SYS_fstat, fd, &st));
#else
  return fstat(fd, &st);
#endif
}

bool blocking(int fd) { return fcntl(fd, F_SETFL, 0) == 0; }

bool readable_kind(const struct stat &st, bool special_files) {
  if (S_ISREG(st.st_mode)) return true;
  return special_files && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

Descriptor open_checked(const Place &at, bool follow_links, bool special_files, struct stat &now, Finding &finding,
                        bool keep_atime) {
  if (test_seam::before_open != nullptr) test_seam::before_open(at);
  const int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  Descriptor fd(openat(at.dir, at.name, flags | (keep_atime ? O_NOATIME : 0)));
  if (!fd && keep_atime && errno == EPERM) fd = Descriptor(openat(at.dir, at.name, flags));
  if (!fd) {
    const int error = errno;
    // Without -L, ELOOP means a link took the name: say what it is.
    if (!follow_links && error == ELOOP && fstatat(at.dir, at.name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(now.st_mode)) {
      finding = describe_special(at, now);
    } else {
      finding = follow_links ? link_failure(at, error) : failure("cannot open", error);
    }
    return {};
  }
  if (descriptor_status(fd.get(), now) != 0) {
    finding = failure("cannot open", errno);
    return {};
  }
  if (!readable_kind(now, special_files)) {
    finding = describe_special(at, now);
    return {};  // closed unread
  }
  // Reads from a device or FIFO wait for data again, as they do for one
  // opened plainly. A regular file's reads do not wait whatever the flag
  // says, so it is left to the read that meets EAGAIN, on file systems
  // that honour it, to clear (one system call less for every file).
  if (!S_ISREG(now.st_mode) && !blocking(fd.get())) {
    finding = failure("cannot open", errno);
    return {};
  }
  return fd;
}

}  // namespace cli
