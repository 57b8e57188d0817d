// A worker's open directories during a walk: the last directory it worked
// in and a few of its ancestors, open in the worker's own descriptor table.
// A directory listed by one worker is opened again by any other that
// classifies some of its files, from its own descriptor of the parent (or
// the nearest ancestor it holds), never by a whole path, and each open is
// checked to be the directory that was listed: a directory renamed, or a
// link put in its place, since it was listed is refused, not followed.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/run/tree_nodes.h"

namespace cli {

class DirectoryCursor {
 public:
  DirectoryCursor(NodeOwner &owner, bool follow_links) : owner_(owner), follow_links_(follow_links) {}
  ~DirectoryCursor();
  DirectoryCursor(const DirectoryCursor &) = delete;
  DirectoryCursor &operator=(const DirectoryCursor &) = delete;

  // A descriptor of target (AT_FDCWD for the top), which must have been
  // listed; -1 with errno set when it cannot be opened again, ESTALE when
  // what is there now is another directory. Valid until the next call.
  int reach(Node &target);
  // Keeps fd, just opened for listing node (a child of the last directory
  // reached), as the cursor's place; the cursor closes it.
  void hold(Node &node, int fd);

  // How many directories a worker keeps open: enough for the walk to go
  // back up a few levels without opening anything, few enough that the
  // descriptors of all workers stay far below any limit however deep the tree.
  static constexpr std::size_t kept_open = 24;

 private:
  struct Held {
    Node *node;
    int fd;
  };
  void drop_from(std::size_t first);
  void trim();

  NodeOwner &owner_;
  bool follow_links_;
  std::vector<Held> held_;  // a path down the tree, outermost first
  std::vector<Node *> path_;
};

}  // namespace cli
