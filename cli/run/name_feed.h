// The names a run classifies, in order: those on the command line, with the
// lines of each -f list, as they are read, where the -f stands among them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/run/list_reader.h"

namespace cli {

class NameFeed {
 public:
  // Opens every list at once: one that cannot be opened or read at all
  // stops the run before any file is classified. A FIFO waits for its
  // writer, as cat would.
  // list_at[i]: how many of names come before lists[i] (all of them when
  // list_at has no place for it).
  NameFeed(std::vector<std::string> names, const std::vector<std::string> &lists,
           const std::vector<std::size_t> &list_at);
  ~NameFeed();
  NameFeed(const NameFeed &) = delete;
  NameFeed &operator=(const NameFeed &) = delete;

  // Whether every list could be opened (after saying why not).
  bool opened() const { return opened_; }
  // The next name; false at the end, or when a list failed (failed() tells,
  // after the reason was written to standard error). Without wait, also
  // false when the next name is not read yet.
  bool next(std::string &name, bool wait = true);
  // How many batches of size the names make, when that is known (no list).
  std::size_t known_batches(std::size_t size) const {
    return lists_.empty() ? (names_.size() - next_name_ + size - 1) / size : static_cast<std::size_t>(-1);
  }
  bool failed() const { return failed_; }
  // Every name that is left (for what needs them all: --explain, -r).
  std::vector<std::string> rest();

 private:
  struct List {
    std::string path;
    std::size_t at = 0;  // names before it
    int fd = -1;
    std::unique_ptr<ListReader> reader;
  };
  bool fail(const List &list, int error);

  std::vector<std::string> names_;
  std::size_t next_name_ = 0;
  std::vector<List> lists_;
  std::size_t next_list_ = 0;
  bool opened_ = true;
  bool failed_ = false;
};

}  // namespace cli
