// The directories of a walk (-r) and their entries, shared by the workers
// and the thread that writes the lines.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// A flag that a vector of entries can hold: entries are moved (sorted) only
// before any other thread sees them.
struct Flag {
  std::atomic<bool> value{false};
  Flag() = default;
  Flag(const Flag &) = delete;
  Flag &operator=(const Flag &) = delete;
  ~Flag() = default;
  Flag(Flag &&other) noexcept : value(other.value.load(std::memory_order_relaxed)) {}
  Flag &operator=(Flag &&other) noexcept {
    value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
};

struct Node;

// One name of a directory (or one FILE given), in output order. A task of
// files never spans a directory's entry: once a task's last file is done,
// the writer may pass the whole directory and free its entries.
struct Entry {
  std::string name;
  unsigned char type = DT_UNKNOWN;  // from the listing; DT_DIR for a directory to walk
  bool listed_regular = false;      // the listing said regular: opened without a status call
  Node *child = nullptr;            // a directory to walk
  std::string text;                 // a file's line, or why a directory was not walked
  Flag done;                        // text is final; a directory's entries are listed
};

// A directory being walked. It holds no descriptor: each worker opens the
// directories it needs in its own table (see DirectoryCursor). A node lives
// while anything counts on it (the tasks on it, the writer until it has
// passed it, its children, a worker's open descriptor of it), so that a
// walk's memory follows what is still to be written, not the whole tree.
struct Node {
  Node *parent = nullptr;  // nullptr for the top, which holds the FILEs given
  Entry *self = nullptr;   // its entry in the parent, alive while anything below it is to be written
  dev_t dev = 0;           // from the listing's open: every later open is checked against it
  ino_t ino = 0;
  dev_t root_dev = 0;        // -x: the file system of the FILE it was reached from
  std::uint32_t depth = 0;   // 0 for the top
  std::uint32_t index = 0;   // its entry's place among the parent's entries
  Node *jump = nullptr;      // an ancestor further up, for finding one at a depth quickly
  bool listed = false;       // dev and ino are known (and the node is among the walk's identities)
  std::atomic<int> refs{0};
  std::vector<Entry> entries;

  Node() = default;
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;
  Node(Node &&) = delete;
  Node &operator=(Node &&) = delete;
  ~Node() = default;
};

// Makes node a child of parent. The jump pointers make a skew-binary list
// of the ancestors: the ancestor at any depth is found in a number of steps
// in the logarithm of the depth, with one pointer per directory.
inline void adopt(Node &node, Node &parent) {
  node.parent = &parent;
  node.depth = parent.depth + 1;
  const Node *up = parent.jump;
  if (up != nullptr && up->jump != nullptr && parent.depth - up->depth == up->depth - up->jump->depth)
    node.jump = up->jump;
  else
    node.jump = &parent;
}

// Gives parent's directory entry, at index among its entries, a node of its
// own. Its listing and the writer count on it; it counts on its parent.
inline void add_child(Node &parent, Entry &entry, std::uint32_t index) {
  Node *child = new Node;
  adopt(*child, parent);
  child->self = &entry;
  child->index = index;
  child->refs.store(2, std::memory_order_relaxed);
  parent.refs.fetch_add(1, std::memory_order_relaxed);
  entry.child = child;
}

inline const Node *ancestor_at(const Node *node, std::uint32_t depth) {
  while (node->depth > depth) node = node->jump != nullptr && node->jump->depth >= depth ? node->jump : node->parent;
  return node;
}

// Who frees nodes once nothing counts on them.
class NodeOwner {
 public:
  virtual void release(Node &node) = 0;

 protected:
  virtual ~NodeOwner() = default;
};

}  // namespace cli
