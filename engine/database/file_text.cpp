#include "engine/database/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

std::variant<std::string, int> read_file_text(const std::string &path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Read straight into a text of the file's size (grown if it grew): the
  // system's MIME database is megabytes. One byte past the limit tells that
  // there is more.
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0)
    text.resize(std::min(static_cast<std::size_t>(st.st_size), limit) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(std::min(std::max(2 * text.size(), std::size_t{1} << 16), limit + 1));
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return error;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > limit) {
      close(fd);
      return EFBIG;
    }
  }
  close(fd);
  text.resize(got);
  return text;
}

std::string read_failure(int error, std::size_t limit) {
  if (error == EFBIG) return "it holds more than " + std::to_string(limit >> 20) + " MiB, the most a database may hold";
  return std::strerror(error);
}

}  // namespace host
