// shared-mime-info's magic matches turned into the module's tests. A match
// becomes a chain of tests, each refining the one before (most are one
// test; a string holding a zero byte or a mask becomes several), and its
// nested matches hang below the chain's last test, which is then a gate.
// Little-endian and host-order integers become the module's big-endian
// tests with value and mask byte-swapped; masked strings of up to four bytes
// become number tests; strings are written in the module's escapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mimeinfo/mime_info.h"

namespace host {

// One test, as the attributes of an entry spell it.
struct ModuleTest {
  std::uint32_t offset = 0;
  std::int32_t range = 0;  // tried at every start from offset to offset + range
  std::string type;        // FNS_MAGIC_TYPE, the mask after '&' when there is one
  std::string match;       // FNS_MAGIC_MATCH
};

struct ConvertedMatch {
  std::vector<ModuleTest> chain;
  std::vector<ConvertedMatch> children;
  std::string refusal;  // set when the match, or one nested in it, cannot be expressed
  int line = 0;         // the line of the match that was refused
};

ConvertedMatch convert_match(const MimeMatch &match);

// shared-mime-info's escapes in a string value (\\, \n, \t, \r, \b, \f, \v,
// \xHH, \NNN octal, \c for any other c) into bytes.
std::string decode_mime_string(const std::string &value);
// Bytes in the module's escapes: printable ASCII as it is, a backslash
// doubled, anything else as three octal digits.
std::string module_escapes(const std::string &bytes);

}  // namespace host
