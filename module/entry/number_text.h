// Number texts of offsets, masks and numeric match values.
#pragma once

#include <cstdint>

namespace fns {

// Reads a number the way "%li" does: leading white space, an optional sign,
// then hexadecimal after '0x'/'0X', octal after a leading '0', else decimal,
// stopping at the first byte that does not fit. A text without a number gives
// 0. The result is the low 32 bits of the value read, on every platform, so
// '0xffffffff', '4294967295' and '-1' all give all ones.
uint32_t atolo(const char *text);

}  // namespace fns
