/*
 * Splits the magic attributes' texts into codes by looking names and operator characters up in two
 * small tables. The type reader leaves the mask as text, while the numeric reader converts its
 * number through atolo.
 */
#include "module/entry/magic_syntax.h"

#include <cstring>
#include <string_view>

#include "module/entry/number_text.h"

namespace fns {
namespace {

struct type_name_code {
  std::string_view name;
  magic_type code;
};
constexpr type_name_code type_names[] = {
    {"string", magic_string}, {"byte", magic_byte}, {"short", magic_short}, {"long", magic_long}};

constexpr magic_type type_code(std::string_view name) {
  for (const auto &known : type_names)
    if (known.name == name) return known.code;
  return magic_none;
}

struct operator_char_code {
  char c;
  magic_operator code;
};
constexpr operator_char_code operator_chars[] = {
    {'=', op_equal}, {'>', op_at_most}, {'<', op_at_least}, {'&', op_all_bits}, {'^', op_differs}};

}  // namespace

magic_type_read read_magic_type(const char *type_text) {
  magic_type_read read{magic_none, type_accepted, nullptr};
  std::string_view name{type_text};
  if (const char *ampersand = std::strchr(type_text, '&')) {
    name = name.substr(0, static_cast<std::size_t>(ampersand - type_text));
    // This limit applies only when '&' is present; an overlong name without one is refused as
    // unknown instead.
    if (name.size() > max_type_name) {
      read.refusal = type_name_too_long;
      return read;
    }
    // Points into type_text, so it is valid only as long as that text; it stays set even if the
    // name is then refused as unknown.
    read.mask = ampersand + 1;
  }
  read.code = type_code(name);
  if (read.code == magic_none) read.refusal = type_name_unknown;
  return read;
}

void read_numeric_match(const char *text, magic_operator &op, uint32_t &value) {
  op = op_equal;
  for (const auto &known : operator_chars) {
    // Only the very first character can be an operator: '>0x10' gives op_at_most and 16, while a
    // leading space leaves op_equal.
    if (*text == known.c) {
      op = known.code;
      ++text;
      break;
    }
  }
  value = atolo(text);
}

}  // namespace fns
