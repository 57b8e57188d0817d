// The magic test: compares the leading bytes of a file with a match record.
#pragma once

#include <cstdint>

#include "module/entry/match_record.h"

namespace fns {

// True when the sample (length bytes, null only when length is 0) passes the
// record's magic test. Bytes are read one at a time, most significant first,
// so neither the machine's byte order nor the offset's alignment matters.
bool magic_test_passes(const match_record &record, const unsigned char *sample, int32_t length);

}  // namespace fns
