#include "cli/run/name_feed.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

NameFeed::NameFeed(std::vector<std::string> names, const std::vector<std::string> &lists,
                   const std::vector<std::size_t> &list_at)
    : names_(std::move(names)) {
  // Room first: once a list is open, nothing but its reader may fail.
  lists_.reserve(lists.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::string &path = lists[i];
    List list;
    list.path = path;
    // Places never go back, and none lies past the last name.
    at = std::max(at, std::min(i < list_at.size() ? list_at[i] : names_.size(), names_.size()));
    list.at = at;
    const bool standard_input = path == "-";
    // Read with the system's calls so that a failure keeps its reason: a
    // directory opens, and only reading it tells that it is one.
    list.fd = standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (list.fd < 0) {
      opened_ = fail(list, errno);
      return;
    }
    lists_.push_back(std::move(list));
    lists_.back().reader = std::make_unique<ListReader>(lists_.back().fd);
    if (lists_.back().reader->error() != 0) {
      opened_ = fail(lists_.back(), lists_.back().reader->error());
      return;
    }
  }
}

NameFeed::~NameFeed() {
  for (const auto &list : lists_)
    if (list.fd > STDIN_FILENO) close(list.fd);
}

bool NameFeed::fail(const List &list, int error) {
  std::fprintf(stderr, "fns-classify: cannot read the list %s (%s)\n", list.path.c_str(), std::strerror(error));
  failed_ = true;
  return false;
}

bool NameFeed::next(std::string &name, bool wait) {
  if (failed_) return false;
  for (;;) {
    // A list is due once the names before it are given; past the last name
    // every list left is.
    if (next_list_ == lists_.size() || next_name_ < lists_[next_list_].at) {
      if (next_name_ == names_.size()) return false;
      name = std::move(names_[next_name_++]);
      return true;
    }
    List &list = lists_[next_list_];
    if (list.reader->next(name, wait)) return true;
    if (list.reader->error() != 0) return fail(list, list.reader->error());
    if (!list.reader->finished()) return false;
    ++next_list_;
  }
}

std::vector<std::string> NameFeed::rest() {
  std::vector<std::string> out;
  for (std::string name; next(name);) out.push_back(std::move(name));
  return out;
}

}  // namespace cli
