// The reader past the sample as a source of the values descriptions show, so
// that a value at an offset the sample does not reach (gzip's size at the
// end of the stream) is read, within the reader's budget, like any other.
#pragma once

#include <cstring>

#include "engine/describe/byte_source.h"
#include "engine/describe/file_reads.h"

namespace host {

class FileReadsSource final : public ByteSource {
 public:
  // reads must outlast the source; one file, one thread.
  explicit FileReadsSource(FileReads &reads) : reads_(reads) {}

  std::size_t read(std::uint64_t offset, unsigned char *out, std::size_t n) const override {
    const auto got = reads_.at(offset, n);
    if (!got.empty()) std::memcpy(out, got.data(), got.size());
    return got.size();
  }
  std::optional<std::uint64_t> size() const override {
    if (reads_.size() == 0) return std::nullopt;
    return reads_.size();
  }

 private:
  FileReads &reads_;
};

}  // namespace host
