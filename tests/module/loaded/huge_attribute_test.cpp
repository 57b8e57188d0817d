// Attribute texts longer than 32 bits can count. build measures every length
// in size_t and refuses (1, nothing stored) a text whose block would not fit
// the 32-bit length it reports, instead of cutting the length short and
// copying a pattern without its terminator.
//
// The 2^32 + 3 byte text costs almost no memory: one 1 MiB page set of 'a's
// is mapped again and again, back to back, and a last page ends it with
// "aaa" and a zero. This program supplies the host calls itself, so that
// build reads that mapping as the attribute's value.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "module/manager/operations.h"

namespace {

constexpr std::size_t piece = std::size_t{1} << 20;

// A read-only text of 2^32 + 3 'a's and its terminator, or null.
class huge_text {
 public:
  huge_text() {
    if (sizeof(void *) < 8) return;
    const std::size_t pieces = (std::size_t{1} << 32) / piece;
    total_ = pieces * piece + static_cast<std::size_t>(getpagesize());
    void *area = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return;
    area_ = static_cast<char *>(area);
    const int fd = memfd_create("fns-huge-attribute", 0);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(piece)) != 0) return;
    void *fill = mmap(nullptr, piece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fill == MAP_FAILED) return;
    std::memset(fill, 'a', piece);
    munmap(fill, piece);
    for (std::size_t k = 0; k < pieces; ++k)
      if (mmap(area_ + k * piece, piece, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) return;
    close(fd);
    char *last = area_ + pieces * piece;
    if (mmap(last, static_cast<std::size_t>(getpagesize()), PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
      return;
    std::memcpy(last, "aaa", 4);
    text_ = area_;
  }
  ~huge_text() {
    if (area_ != nullptr) munmap(area_, total_);
  }
  huge_text(const huge_text &) = delete;
  huge_text &operator=(const huge_text &) = delete;
  const char *get() const { return text_; }

 private:
  char *area_ = nullptr;
  std::size_t total_ = 0;
  const char *text_ = nullptr;
};

// The entry build is asked about: its values by attribute id (1 to 5, in the
// order build asks for the names).
const char *entry_values[6] = {};
const char *const attribute_names[6] = {"", "FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_MATCH", "FNS_MAGIC_TYPE",
                                        "FNS_MAGIC_MASK"};

std::size_t available_memory() {
  std::ifstream meminfo{"/proc/meminfo"};
  std::string key;
  std::size_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit)
    if (key == "MemAvailable:") return kib * 1024;
  return 0;
}

struct build_result {
  int32_t result;
  void *block;
  int32_t length;
};

build_result build_entry() {
  build_result r{-99, nullptr, -7};
  r.result = fns::build(nullptr, nullptr, &r.block, &r.length);
  return r;
}

TEST(HugeAttribute, PatternBeyondThirtyTwoBitsIsRefused) {
  const huge_text text;
  if (text.get() == nullptr) GTEST_SKIP() << "cannot map a 4 GiB text here";
  std::memset(entry_values, 0, sizeof entry_values);
  entry_values[1] = text.get();
  const build_result r = build_entry();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.block, nullptr);
  EXPECT_EQ(r.length, -7);
}

// A string match text is converted into a buffer of its own length first,
// so this one needs the memory for a real 4 GiB copy.
TEST(HugeAttribute, MatchTextBeyondThirtyTwoBitsIsRefused) {
#ifdef FNS_SANITIZED
  GTEST_SKIP() << "a 4 GiB allocation under a sanitizer";
#endif
  if (available_memory() < (std::size_t{12} << 30)) GTEST_SKIP() << "needs 12 GiB of free memory";
  const huge_text text;
  if (text.get() == nullptr) GTEST_SKIP() << "cannot map a 4 GiB text here";
  std::memset(entry_values, 0, sizeof entry_values);
  entry_values[2] = "0";
  entry_values[3] = text.get();
  entry_values[4] = "string";
  const build_result r = build_entry();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.block, nullptr);
}

}  // namespace

extern "C" int32_t vor_get_attribute_id(void * /*ns*/, const char *name) {
  for (int32_t id = 1; id < 6; ++id)
    if (std::strcmp(name, attribute_names[id]) == 0) return id;
  return 0;
}

extern "C" const char *vor_get_attribute(void * /*ns*/, void * /*entry*/, int32_t id) {
  return id > 0 && id < 6 ? entry_values[id] : nullptr;
}
