// Descriptors of files already looked at, closed a batch at a time: closing
// costs a system call a file, while one close_range call closes a run of
// consecutive descriptors, and files opened one after another take
// consecutive numbers (the lowest free). Only the runs of descriptors held
// here are closed, each of which no one else can hold meanwhile.
#pragma once

#include <array>
#include <cstddef>

#include "cli/read/descriptor.h"

namespace cli {

class DeferredCloses {
 public:
  DeferredCloses() = default;
  ~DeferredCloses() { close_all(); }
  DeferredCloses(const DeferredCloses &) = delete;
  DeferredCloses &operator=(const DeferredCloses &) = delete;

  // From now on descriptors are held until close_all (or until room runs
  // out); until then, and whoever never calls this (the library, whose
  // callers see their descriptors), each is closed at once. sharers: how
  // many hold descriptors in the same table (workers without tables of
  // their own).
  void hold(std::size_t sharers = 1);
  // Takes fd over (a borrowed one is only let go), to be closed with the others.
  void close_later(Descriptor &fd);
  // Closes every descriptor held.
  void close_all();
  // How many are held.
  std::size_t held() const { return count_; }

  // At most this many are held, fewer where the limit on open descriptors
  // is low, so that holding them never makes an open fail.
  static constexpr std::size_t most = 64;

 private:
  std::array<int, most> fds_{};
  std::size_t count_ = 0;
  std::size_t room_ = 0;  // 0: closed at once
};

}  // namespace cli
