/*
 * Keeps compiled databases on disk, one file per key, in a folder that only its owner may write.
 * Opening the cache makes and checks the folder and holds its descriptor; loading, storing and
 * evicting then name files relative to that descriptor, until the destructor closes it. A load
 * maps the file and decodes it only when the key and sources recorded inside match the caller's. A
 * store writes a temporary file, renames it into place and then evicts the oldest entries beyond
 * the limit.
 */
#include "engine/compiled/compiled_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "engine/compiled/compiled_codec.h"
#include "engine/compiled/compiled_file.h"

namespace host {
namespace {

constexpr const char *suffix = ".fnsdb";
constexpr const char *temporary_mark = ".fnsdb.tmp.";
// Bigger than any database the readers accept, small enough to map anywhere.
constexpr off_t max_file_size = off_t{1} << 30;
// A temporary file this old was left by a run that died.
constexpr long stale_temporary_seconds = 3600;

// True only when something precedes the ending, so a file named just ".fnsdb" is not taken for an
// entry.
bool ends_with(const std::string &s, const char *end) {
  const std::string_view e(end);
  return s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Each missing folder of the path made private, as the cache's parents
// (~/.cache) are meant to be.
void make_folders(const std::string &path) {
  // Starting at 1 skips the root slash: "/a/b/c" makes "/a", "/a/b" and, after the loop, "/a/b/c".
  // Results are ignored because existing folders fail too; the caller's open decides.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

// Unmaps on each way out of the scope. Copies and moves are deleted, as two owners would unmap the
// same range twice.
struct Mapping {
  void *address = MAP_FAILED;
  std::size_t size = 0;
  Mapping() = default;
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
  Mapping(Mapping &&) = delete;
  Mapping &operator=(Mapping &&) = delete;
  ~Mapping() {
    if (address != MAP_FAILED) munmap(address, size);
  }
};

}  // namespace

// A chosen folder is used as it stands, without name added. The other two count only when
// absolute, and an empty result leaves the cache off, since open refuses it.
std::string cache_folder(const char *chosen, const char *xdg_cache_home, const char *home, const std::string &name) {
  if (chosen != nullptr && *chosen != '\0') return chosen;
  if (xdg_cache_home != nullptr && xdg_cache_home[0] == '/') return std::string(xdg_cache_home) + "/" + name;
  if (home != nullptr && home[0] == '/') return std::string(home) + (std::string_view(home) == "/" ? "" : "/") + ".cache/" + name;
  return {};
}

std::unique_ptr<CompiledCache> CompiledCache::open(const std::string &folder, std::size_t max_entries) {
  if (folder.empty()) return nullptr;
  make_folders(folder);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Mode 0755 passes, while 0775 leaves 020 under the mask and is refused.
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    close(fd);
    return nullptr;
  }
  // A limit of 0 would make evict remove even the entry just stored, so it becomes 1.
  return std::unique_ptr<CompiledCache>(new CompiledCache(fd, max_entries == 0 ? 1 : max_entries));
}

CompiledCache::~CompiledCache() { close(folder_); }

// Sixteen hex digits and the terminator fill the 17 bytes. Keys with equal checksums share a file,
// which load tells apart by the recorded key.
std::string CompiledCache::file_name(const std::string &key) {
  const auto sum = compiled_checksum(reinterpret_cast<const unsigned char *>(key.data()), key.size());
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(sum));
  return name + std::string(suffix);
}

std::unique_ptr<Database> CompiledCache::load(const std::string &key, const std::string &sources) const {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test then rejects.
  const int fd = openat(folder_, file_name(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  Mapping map;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size > 0 &&
      st.st_size <= max_file_size) {
    map.size = static_cast<std::size_t>(st.st_size);
    map.address = mmap(nullptr, map.size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  // The mapping outlives the descriptor.
  close(fd);
  if (map.address == MAP_FAILED) return nullptr;
  const auto blocks = read_compiled_file({static_cast<const unsigned char *>(map.address), map.size});
  if (!blocks || blocks->key != key || blocks->sources != sources) return nullptr;
  return decode_database(blocks->database);
}

bool CompiledCache::store(const std::string &key, const std::string &sources, const Database &db) const {
  const std::string bytes = write_compiled_file(key, sources, encode_database(db));
  const std::string name = file_name(key);
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string temporary = name + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial_++) + "." +
                                std::to_string(static_cast<unsigned long long>(now) & 0xffffff);
  // O_EXCL makes a name already in use fail the store instead of sharing the file with another
  // writer.
  const int fd = openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // close comes first in the test so that it runs even after a short write.
  const bool written = close(fd) == 0 && done == bytes.size();
  // Renaming within one folder replaces an old entry in one step, so readers see either the old
  // file or the complete new one.
  if (!written || renameat(folder_, temporary.c_str(), folder_, name.c_str()) != 0) {
    unlinkat(folder_, temporary.c_str(), 0);
    return false;
  }
  evict();
  return true;
}

void CompiledCache::evict() const {
  // closedir closes the duplicate and leaves folder_ open.
  const int listing = dup(folder_);
  if (listing < 0) return;
  DIR *dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  // The duplicate shares its read position with folder_, so without this a second eviction would
  // start where the last listing ended.
  rewinddir(dir);
  std::vector<std::pair<struct timespec, std::string>> kept;
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  while (const dirent *item = readdir(dir)) {
    const std::string name = item->d_name;
    struct stat st {};
    if (fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.find(temporary_mark) != std::string::npos) {
      if (now - st.st_mtim.tv_sec > stale_temporary_seconds) unlinkat(folder_, name.c_str(), 0);
    } else if (ends_with(name, suffix)) {
      kept.emplace_back(st.st_mtim, name);
    }
  }
  closedir(dir);
  if (kept.size() <= max_entries_) return;
  std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
  });
  // With 10 entries and a limit of 8, i takes 0 and 1: the two oldest by modification time go.
  for (std::size_t i = 0; i + max_entries_ < kept.size(); ++i) unlinkat(folder_, kept[i].second.c_str(), 0);
}

}  // namespace host
