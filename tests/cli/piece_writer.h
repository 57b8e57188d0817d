// A thread that writes a text into a pipe in pieces of a given size, then
// closes its end: how a slow producer (a `find` feeding -f -) is played in
// the list reader's test and fuzzer.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <thread>

namespace tests {

class PieceWriter {
 public:
  // Takes ownership of write_end; `text` must outlive the writer.
  PieceWriter(int write_end, std::string_view text, std::size_t piece)
      : thread_([write_end, text, piece] {
          for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = write(write_end, text.data() + at, std::min(piece, text.size() - at));
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
          }
          close(write_end);
        }) {}
  PieceWriter(const PieceWriter &) = delete;
  PieceWriter &operator=(const PieceWriter &) = delete;
  ~PieceWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace tests
