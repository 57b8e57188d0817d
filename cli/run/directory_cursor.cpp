#include "cli/run/directory_cursor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cli {

DirectoryCursor::~DirectoryCursor() { drop_from(0); }

void DirectoryCursor::drop_from(std::size_t first) {
  for (std::size_t i = held_.size(); i-- > first;) {
    close(held_[i].fd);
    owner_.release(*held_[i].node);
  }
  held_.resize(first);
}

void DirectoryCursor::trim() {
  if (held_.size() <= kept_open) return;
  const std::size_t extra = held_.size() - kept_open;
  for (std::size_t i = 0; i < extra; ++i) {
    close(held_[i].fd);
    owner_.release(*held_[i].node);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(extra));
}

void DirectoryCursor::hold(Node &node, int fd) {
  node.refs.fetch_add(1, std::memory_order_relaxed);
  held_.push_back({&node, fd});
  trim();
}

int DirectoryCursor::reach(Node &target) {
  if (target.parent == nullptr) return AT_FDCWD;
  // The deepest directory held that is target or one of its ancestors; those
  // held below it lead elsewhere.
  std::size_t keep = held_.size();
  while (keep > 0) {
    const Node *node = held_[keep - 1].node;
    if (node->depth <= target.depth && ancestor_at(&target, node->depth) == node) break;
    --keep;
  }
  drop_from(keep);
  if (keep > 0 && held_.back().node == &target) return held_.back().fd;

  // The directories from there down to target, opened one from the other.
  const Node *from = keep > 0 ? held_.back().node : nullptr;
  path_.clear();
  for (Node *node = &target; node != from && node->parent != nullptr; node = node->parent) path_.push_back(node);
  int at = keep > 0 ? held_.back().fd : AT_FDCWD;
  for (std::size_t i = path_.size(); i-- > 0;) {
    Node &node = *path_[i];
    // A FILE given is followed when it is a link, as it was for its listing.
    const bool root = node.parent->parent == nullptr;
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow_links_ || root ? 0 : O_NOFOLLOW);
    const int fd = openat(at, node.self->name.c_str(), flags);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_dev != node.dev || st.st_ino != node.ino) {
      close(fd);
      errno = ESTALE;
      return -1;
    }
    hold(node, fd);
    at = fd;
  }
  return at;
}

}  // namespace cli
