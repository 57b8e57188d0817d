/*
 * Turns a tree of shared-mime-info matches into the module's tests, or into a refusal that says
 * why it cannot be done. convert_match hands each match to convert_one, which checks the offset
 * and then takes one of two paths: strings are decoded and become a string test or go to
 * split_string, numbers are brought to most significant byte first for number_test. The results go
 * into a chain of tests, and nested matches are converted by recursion. A refusal anywhere in the
 * tree discards the whole of it, so an empty refusal is the sign of success.
 */
#include "engine/mimeinfo/mime_magic.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace host {
namespace {

// The engine bounds ranges: every start is one call of match.
constexpr std::uint64_t max_range = 65536;

bool is_octal(char c) { return c >= '0' && c <= '7'; }
// The result for anything but a hexadecimal digit is negative, which the callers test for.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole number as C's strtoul reads it with base 0 (0x hexadecimal, a
// leading 0 octal); false for anything else or a value past 32 bits.
bool read_number(const std::string &text, std::uint64_t &value) {
  // strtoull would skip a leading space and accept a sign, turning "-1" into a huge positive
  // number, so these are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure. With base 0, "0x10" reads as 16 and "010" as 8; "0x" alone stops at the x and
  // fails the end test.
  errno = 0;
  char *end = nullptr;
  const unsigned long long got = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || got > std::numeric_limits<std::uint32_t>::max()) return false;
  value = got;
  return true;
}

// Malformed and too large are kept apart so that convert_one can word its refusal to fit.
enum class Decimal { ok, not_a_number, too_large };

// An offset: decimal digits up to the engine's 2^31 - 1.
Decimal read_decimal(std::string_view text, std::uint64_t &value) {
  if (text.empty()) return Decimal::not_a_number;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return Decimal::not_a_number;
    // Past the bound already: the rest need only be digits.
    if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // value stops growing once it is past the bound, so it cannot overflow 64 bits however many
  // digits follow. "2147483648" is too_large, while "99999999999x" is still not_a_number because
  // the x is reached.
  return value <= std::numeric_limits<std::int32_t>::max() ? Decimal::ok : Decimal::too_large;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// A width of 2 turns 0x1234 into 0x3412; a single byte has no order and comes back unchanged.
std::uint32_t swap_bytes(std::uint32_t value, int width) {
  if (width == 2) return ((value & 0xffU) << 8U) | ((value >> 8U) & 0xffU);
  if (width == 4) return __builtin_bswap32(value);
  return value;
}

// The module's number test of width 1, 2 or 4 bytes, most significant byte
// first: (the sample's number AND mask) equals value.
ModuleTest number_test(std::uint32_t offset, std::int32_t range, int width, std::uint32_t value,
                       std::uint32_t mask) {
  static constexpr const char *names[] = {"", "byte", "short", "", "long"};
  // Width 4 is set apart because shifting a 32-bit 1 by 32 is undefined. Width 2 gives (1 << 16) -
  // 1 = 0xffff.
  const std::uint32_t full = width == 4 ? 0xffffffffU : (1U << (8U * static_cast<unsigned>(width))) - 1U;
  ModuleTest test;
  test.offset = offset;
  test.range = range;
  test.type = names[width];
  // The module reads a mask of 0 as none: a full mask is left out.
  if ((mask & full) != full) test.type.append("&").append(hex(mask & full));
  // Bits outside the mask are cleared from the value too, since the masked sample could never
  // equal them. Value 0x1234 with mask 0xff00 at width 2 gives the type "short&0xff00" and the
  // match "0x1200". Callers must not pass a mask that is 0 within the width.
  test.match = hex(value & mask & full);
  return test;
}

ModuleTest string_test(std::uint32_t offset, std::int32_t range, const std::string &bytes) {
  ModuleTest test;
  test.offset = offset;
  test.range = range;
  test.type = "string";
  test.match = module_escapes(bytes);
  return test;
}

// A string with a mask, or holding a zero byte, which a string test cannot
// look for: up to four bytes are one number test; longer ones, without a
// range, a chain of tests over its pieces (zero-free unmasked runs as
// strings, the rest as numbers of up to four bytes).
bool split_string(std::uint32_t offset, std::int32_t range, const std::string &bytes, const std::string &mask,
                  std::vector<ModuleTest> &chain, std::string &refusal) {
  const std::size_t n = bytes.size();
  // Collects bytes and mask with the first byte as the most significant, the order number_test
  // expects: "AB" becomes 0x4142. The mask must be as long as the bytes.
  const auto number_at = [&](std::size_t at, int width) {
    std::uint32_t value = 0, bits = 0;
    for (int i = 0; i < width; ++i) {
      value = (value << 8U) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
      bits = (bits << 8U) | static_cast<unsigned char>(mask[at + static_cast<std::size_t>(i)]);
    }
    return number_test(offset + static_cast<std::uint32_t>(at), range, width, value, bits);
  };
  // A single number test can move with an offset range, so these sizes are tried before ranges are
  // refused. An all-zero mask falls through, as the module would read it as no mask.
  if (n == 1 || n == 2 || n == 4) {
    bool none = true;
    for (const char m : mask) none = none && m == 0;
    if (!none) {
      chain.push_back(number_at(0, static_cast<int>(n)));
      return true;
    }
  }
  if (range > 0) {
    refusal = "a string of " + std::to_string(n) +
              " bytes holding a zero byte or a mask over an offset range: one number test holds 1, 2 or 4 bytes, "
              "and the tests of a chain do not move with the range";
    return false;
  }
  std::size_t i = 0;
  // Six unmasked bytes "AB", zero, "CDE" at offset 10 become a string test for "AB" at 10 and the
  // long 0x00434445 at 12. A number piece starts at a byte that is zero or masked and takes in the
  // plain bytes after it, up to its width.
  while (i < n) {
    std::size_t run = i;
    while (run < n && static_cast<unsigned char>(mask[run]) == 0xff && bytes[run] != '\0') ++run;
    if (run > i) {
      chain.push_back(string_test(offset + static_cast<std::uint32_t>(i), 0, bytes.substr(i, run - i)));
      i = run;
      continue;
    }
    const std::size_t left = n - i;
    const int width = left >= 4 ? 4 : left >= 2 ? 2 : 1;
    // A piece with an all-zero mask gets no number test. In the middle of the string nothing is
    // lost, because a later test reads beyond it; at the end the byte test below takes its place.
    bool ignored = true;
    for (int k = 0; k < width; ++k) ignored = ignored && mask[i + static_cast<std::size_t>(k)] == 0;
    if (!ignored) chain.push_back(number_at(i, width));
    i += static_cast<std::size_t>(width);
  }
  // Bytes the mask ignores at the end must still be there: a byte test that
  // any byte passes ('<0': at least 0).
  if (n > 0 && mask[n - 1] == 0) {
    chain.push_back(ModuleTest{offset + static_cast<std::uint32_t>(n - 1), 0, std::string("byte"), std::string("<0")});
  }
  return true;
}

bool convert_one(const MimeMatch &match, std::vector<ModuleTest> &chain, std::string &refusal) {
  std::uint64_t start = 0, end = 0;
  // A lone "N" is handled as "N:N", which gives a range of 0; "4:10" gives offset 4 and range 6.
  const std::size_t colon = match.offset.find(':');
  const std::string_view first = std::string_view(match.offset).substr(0, colon);
  const std::string_view last = colon == std::string::npos ? first : std::string_view(match.offset).substr(colon + 1);
  const Decimal read_first = read_decimal(first, start), read_last = read_decimal(last, end);
  if (read_first == Decimal::not_a_number || read_last == Decimal::not_a_number) {
    refusal = colon == std::string::npos ? "offset '" + match.offset + "' is not a whole number"
                                         : "offset '" + match.offset + "' is not a range N:M of whole numbers";
    return false;
  }
  if (read_first == Decimal::too_large || read_last == Decimal::too_large) {
    refusal = "offset '" + match.offset + "' is past the largest offset, " +
              std::to_string(std::numeric_limits<std::int32_t>::max());
    return false;
  }
  // This has to come before the subtraction below, which is unsigned and would wrap if end were
  // smaller.
  if (end < start) {
    refusal = "offset '" + match.offset + "' is a range N:M with N > M";
    return false;
  }
  if (end - start > max_range) {
    refusal = "an offset range of " + std::to_string(end - start) + " bytes: the engine tries at most " +
              std::to_string(max_range);
    return false;
  }
  const auto offset = static_cast<std::uint32_t>(start);
  const auto range = static_cast<std::int32_t>(end - start);

  if (match.type == "string") {
    const std::string bytes = decode_mime_string(match.value);
    std::string mask(bytes.size(), '\xff');
    if (!match.mask.empty()) {
      const std::string &m = match.mask;
      // The length is compared with the decoded bytes, not with the value as written: a value of
      // two escaped bytes needs a mask of six characters, such as "0xff00". The digit loop relies
      // on this check for its indexes.
      if (m.size() != 2 + 2 * bytes.size() || (m.compare(0, 2, "0x") != 0 && m.compare(0, 2, "0X") != 0)) {
        refusal = "string mask '" + m + "' is not 0x and two hexadecimal digits per byte of the value";
        return false;
      }
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hex_digit(m[2 + 2 * i]), low = hex_digit(m[3 + 2 * i]);
        if (high < 0 || low < 0) {
          refusal = "string mask '" + m + "' is not hexadecimal";
          return false;
        }
        mask[i] = static_cast<char>(high * 16 + low);
      }
    }
    const bool plain = match.mask.empty() && bytes.find('\0') == std::string::npos;
    if (plain) {
      chain.push_back(string_test(offset, range, bytes));
      return true;
    }
    return split_string(offset, range, bytes, mask, chain, refusal);
  }

  int width = 0;
  bool little = false;
  const std::string &t = match.type;
  if (t == "byte") width = 1;
  else if (t == "big16" || t == "little16" || t == "host16") width = 2;
  else if (t == "big32" || t == "little32" || t == "host32") width = 4;
  if (width == 0) {
    refusal = "magic type '" + t + "' is not one of shared-mime-info's";
    return false;
  }
  // number_test reads the sample with the most significant byte first, so little-endian values and
  // masks are swapped further down: little16 0x1234 with mask 0xff00 becomes 0x3412 with mask
  // 0x00ff. The host types follow the machine this is built for.
  if (t.starts_with("little")) little = true;
  if (t.starts_with("host")) little = std::endian::native == std::endian::little;
  std::uint64_t value = 0, mask = 0xffffffffU;
  if (!read_number(match.value, value)) {
    refusal = "value '" + match.value + "' is not a number of 32 bits";
    return false;
  }
  if (!match.mask.empty() && !read_number(match.mask, mask)) {
    refusal = "mask '" + match.mask + "' is not a number of 32 bits";
    return false;
  }
  const std::uint64_t full = width == 4 ? 0xffffffffU : (1U << (8U * static_cast<unsigned>(width))) - 1U;
  if (value > full) {
    refusal = "value '" + match.value + "' is wider than a " + t;
    return false;
  }
  // A value too wide for the type is refused, but a mask is cut to the width. This also fits the
  // default 32-bit mask to narrower types, where number_test then leaves it out as full.
  mask &= full;
  if (mask == 0) {
    refusal = "a mask of 0, which the module reads as no mask";
    return false;
  }
  auto v = static_cast<std::uint32_t>(value), m = static_cast<std::uint32_t>(mask);
  if (little) {
    v = swap_bytes(v, width);
    m = swap_bytes(m, width);
  }
  chain.push_back(number_test(offset, range, width, v, m));
  return true;
}

}  // namespace

std::string decode_mime_string(const std::string &value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        int byte = 0, digits = 0;
        // At most two digits are taken, so "\x414" is the byte 0x41 followed by the character 4.
        while (digits < 2 && i + 1 < value.size() && hex_digit(value[i + 1]) >= 0) {
          byte = byte * 16 + hex_digit(value[++i]);
          ++digits;
        }
        if (digits == 0) {
          out += 'x';
        } else {
          out += static_cast<char>(byte);
        }
        break;
      }
      default:
        if (is_octal(c)) {
          int byte = c - '0', digits = 1;
          while (digits < 3 && i + 1 < value.size() && is_octal(value[i + 1])) {
            byte = byte * 8 + (value[++i] - '0');
            ++digits;
          }
          // Three octal digits can reach 511, so only the low eight bits are kept: "\101" is 65,
          // and "\777" becomes 255.
          out += static_cast<char>(byte & 0xff);
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string module_escapes(const std::string &bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      // Three digits always, so that a digit after it is not read into it.
      char text[5];
      // The buffer holds the backslash, three digits and the terminator. A newline followed by "1"
      // is written "\0121", which reads back as those two bytes.
      std::snprintf(text, sizeof text, "\\%03o", c);
      out += text;
    }
  }
  return out;
}

// Calls itself once per level of nesting, so it relies on the depth bound that read_match enforces
// when the XML is read.
ConvertedMatch convert_match(const MimeMatch &match) {
  ConvertedMatch out;
  out.line = match.line;
  if (!convert_one(match, out.chain, out.refusal)) {
    out.chain.clear();
    return out;
  }
  for (const MimeMatch &child : match.children) {
    ConvertedMatch converted = convert_match(child);
    if (!converted.refusal.empty()) {
      // Without one of its alternatives the match would apply to fewer
      // files than it should; the whole match is left out.
      out.refusal = converted.refusal;
      // The line becomes that of the nested match that was refused, so a report points at the
      // cause and not at the outermost match.
      out.line = converted.line;
      out.chain.clear();
      out.children.clear();
      return out;
    }
    out.children.push_back(std::move(converted));
  }
  return out;
}

}  // namespace host
