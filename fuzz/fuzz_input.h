// Splitting a fuzzer's input into fields. Attribute values and names are
// zero-terminated texts, so a zero byte is the natural separator: the input is
// a control field, then texts, each ended by a zero byte, and what is left
// after the last expected separator is raw bytes (a sample, a cookie).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

class Fields {
 public:
  Fields(const uint8_t *data, std::size_t size)
      : rest_(reinterpret_cast<const char *>(data), size) {}

  // The next text up to a zero byte (or the end of the input).
  std::string next() {
    const std::size_t end = rest_.find('\0');
    std::string field{rest_.substr(0, end)};
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    return field;
  }

  // The next control byte (0 once the input is used up).
  uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // Everything not yet taken, zero bytes included.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// A text in a heap block of exactly its size and terminator, so that a read
// past the terminator is caught (a std::string has room to spare).
inline std::unique_ptr<char[]> exact_copy(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace fuzz
