/*
 * Encodes in one pass: each whole group of three bytes becomes four digits, then one or two bytes
 * left over are padded to four.
 */
#include "cli/report/base64.h"

namespace cli {

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // A plain char may be negative, and its sign bits would spoil the group.
  const auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = (at(i) << 16U) | (at(i + 1) << 8U) | at(i + 2);
    for (const unsigned shift : {18U, 12U, 6U, 0U}) out += digits[(group >> shift) & 63U];
  }
  // One byte "M" gives "TQ==", two bytes "Ma" give "TWE=".
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const unsigned group = (at(i) << 16U) | (left == 2 ? at(i + 1) << 8U : 0U);
    out += digits[(group >> 18U) & 63U];
    out += digits[(group >> 12U) & 63U];
    out += left == 2 ? digits[(group >> 6U) & 63U] : '=';
    out += '=';
  }
  return out;
}

}  // namespace cli
