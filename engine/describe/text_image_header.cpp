#include "engine/describe/text_image_header.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace host {
namespace {

// The part of the sample these headers are looked for in.
constexpr std::size_t header_window = 4096;
// Numbers of more digits than this are no image's size.
constexpr std::size_t max_digits = 9;

class Cursor {
 public:
  explicit Cursor(std::span<const unsigned char> bytes)
      : text_(reinterpret_cast<const char *>(bytes.data()), std::min(bytes.size(), header_window)) {}

  bool done() const { return at_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  void skip(std::size_t n) { at_ += n; }
  void skip_blanks() {
    while (!done() && (peek() == ' ' || peek() == '\t')) ++at_;
  }
  // White space and '#' comments to the end of their line, as Netpbm allows.
  void skip_space_and_comments() {
    while (!done()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at_;
      } else if (c == '#') {
        while (!done() && peek() != '\n') ++at_;
      } else {
        return;
      }
    }
  }
  std::optional<std::uint64_t> number() {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (!done() && peek() >= '0' && peek() <= '9' && digits < max_digits) {
      value = value * 10 + static_cast<std::uint64_t>(peek() - '0');
      ++at_;
      ++digits;
    }
    if (digits == 0 || (!done() && peek() >= '0' && peek() <= '9')) return std::nullopt;
    return value;
  }
  // To the start of the next line that opens with c; false when none does.
  bool to_line_starting(char c) {
    while (!done()) {
      const bool line_start = at_ == 0 || text_[at_ - 1] == '\n';
      if (line_start && peek() == c) return true;
      ++at_;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> netpbm_size(std::span<const unsigned char> sample) {
  Cursor c(sample);
  if (c.peek() != 'P') return std::nullopt;
  c.skip(2);
  c.skip_space_and_comments();
  const auto width = c.number();
  if (!width) return std::nullopt;
  c.skip_space_and_comments();
  const auto height = c.number();
  if (!height) return std::nullopt;
  return ", size = " + std::to_string(*width) + " x " + std::to_string(*height);
}

std::optional<std::string> xpm_values(std::span<const unsigned char> sample) {
  Cursor c(sample);
  if (!c.to_line_starting('"')) return std::nullopt;
  c.skip(1);
  std::uint64_t values[4];
  for (std::uint64_t &value : values) {
    c.skip_blanks();
    const auto n = c.number();
    if (!n) return std::nullopt;
    value = *n;
  }
  return std::to_string(values[0]) + " x " + std::to_string(values[1]) + " x " + std::to_string(values[2]) + ", " +
         std::to_string(values[3]) + " chars/pixel";
}

}  // namespace host
