#include "module/entry/magic_check.h"

#include <cstring>

namespace fns {
namespace {

constexpr uint32_t read_big_endian(const unsigned char *bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

constexpr int numeric_width(int32_t type) {
  switch (type) {
    case magic_byte: return 1;
    case magic_short: return 2;
    case magic_long: return 4;
    default: return 0;
  }
}

// The operators keep their historical directions: '>' applies when the file's
// value is at most the entry's, '<' when it is at least.
constexpr bool operator_passes(int32_t op, uint32_t data, uint32_t value) {
  switch (op) {
    case op_equal: return data == value;
    case op_at_most: return data <= value;
    case op_at_least: return data >= value;
    case op_all_bits: return (data & value) == value;
    case op_differs: return data != value;
    default: return true;
  }
}

}  // namespace

bool magic_test_passes(const match_record &record, const unsigned char *sample, int32_t length) {
  // A negative offset never applies: nothing before the sample is read.
  if (record.offset < 0 || length < record.offset) return false;
  const auto available = static_cast<uint32_t>(length - record.offset);
  const unsigned char *at = sample + record.offset;

  if (record.type == magic_string) {
    if (record.text_length > available) return false;
    return record.text_length == 0 || std::memcmp(at, record.value.text, record.text_length) == 0;
  }
  const int width = numeric_width(record.type);
  if (width == 0) return true;  // no magic test: only the length test above
  if (available < static_cast<uint32_t>(width)) return false;
  uint32_t data = read_big_endian(at, width);
  if (record.mask != 0) data &= record.mask;
  return operator_passes(record.op, data, record.value.number);
}

}  // namespace fns
