// The syntax of the magic attributes, read once by build and by hosts that
// want to know, before they call build, what it will make of an entry: the
// type with its optional mask after '&', and a numeric match text's operator.
#pragma once

#include <cstdint>

#include "module/entry/match_record.h"

namespace fns {

// Why a type text is refused (build then fails with its one message).
enum type_refusal : int32_t {
  type_accepted = 0,
  type_name_too_long = 1,  // more than max_type_name characters before '&'
  type_name_unknown = 2,   // not string, byte, short or long
};

// A type name longer than this before '&' is refused before it is compared.
constexpr uint32_t max_type_name = 28;

struct magic_type_read {
  magic_type code;       // magic_none when refused
  type_refusal refusal;
  const char *mask;      // the mask's number text after '&', or null
};

// Reads FNS_MAGIC_TYPE: a name, then optionally '&' and a mask that
// overrides FNS_MAGIC_MASK.
magic_type_read read_magic_type(const char *type_text);

// Reads a numeric match text: an optional operator character ('=' when
// there is none), then a number as atolo reads it.
void read_numeric_match(const char *text, magic_operator &op, uint32_t &value);

}  // namespace fns
