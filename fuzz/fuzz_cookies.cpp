// Entry cookies: get_entry_cookie on an arbitrary entry, match_entry_cookie on
// the cookie it wrote, then match_entry_cookie on arbitrary bytes.
//
// Input: two control bytes, then the values of FNS_MAGIC_OFFSET,
// FNS_MAGIC_TYPE, FNS_MAGIC_MATCH, FNS_FILENAME and FNS_MAGIC_MASK, each ended
// by a zero byte; what follows, up to its first zero byte, is a cookie text.
//   byte 0: bits 0-4 which of the five attributes the entry has
//   byte 1: bits 0-4 which of them the namespace does not know (id 0);
//           bit 7 hands a null cookie instead of the text
//
// The cookie written must be exactly the one a plain writer here makes, and
// agree with its entry exactly when the entry has one of the four recorded
// attributes. For the arbitrary text, a plain reader here decides whether it
// is well formed: a malformed one (or one naming an attribute the table does
// not hold) must give 0 without a single host call; a well-formed one must
// give the reader's verdict, through exactly the host calls it implies.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "engine/host/namespace.h"
#include "module/manager/operations.h"

namespace {

constexpr std::size_t rows = 4;
constexpr std::size_t attribute_count = 5;  // the four rows, then the mask
constexpr const char *attribute_names[attribute_count] = {"FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MATCH",
                                                          "FNS_FILENAME", "FNS_MAGIC_MASK"};

using fuzz::require;

struct Triple {
  std::string type;
  std::string value;
};
using Parsed = std::array<std::optional<Triple>, rows>;

std::string expected_cookie(const std::optional<std::string> (&values)[attribute_count]) {
  std::string cookie;
  for (std::size_t i = 0; i < rows; ++i) {
    if (!values[i]) continue;
    cookie += '(';
    cookie += attribute_names[i];
    cookie += ",no-type,<";
    for (char c : *values[i]) {
      if (c == '>' || c == '\\') cookie += '\\';
      cookie += c;
    }
    cookie += ">)";
  }
  return cookie;
}

// Reads a whole cookie; nothing when it is malformed or names an attribute
// outside the table.
std::optional<Parsed> parse_cookie(std::string_view c) {
  Parsed parsed;
  std::size_t pos = 0;
  while (pos < c.size()) {
    if (c[pos] != '(') return std::nullopt;
    const std::size_t comma1 = c.find(',', pos + 1);
    if (comma1 == std::string_view::npos) return std::nullopt;
    const std::size_t comma2 = c.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos) return std::nullopt;
    if (comma2 + 1 >= c.size() || c[comma2 + 1] != '<') return std::nullopt;
    Triple triple{std::string{c.substr(comma1 + 1, comma2 - comma1 - 1)}, {}};
    std::size_t i = comma2 + 2;
    for (;;) {
      if (i >= c.size()) return std::nullopt;
      char ch = c[i++];
      if (ch == '>') break;
      if (ch == '\\') {
        if (i >= c.size()) return std::nullopt;
        ch = c[i++];
        if (ch != '>' && ch != '\\') return std::nullopt;
      }
      triple.value += ch;
    }
    if (i >= c.size() || c[i] != ')') return std::nullopt;
    const std::string_view name = c.substr(pos + 1, comma1 - pos - 1);
    std::size_t row = 0;
    while (row < rows && name != attribute_names[row]) ++row;
    if (row == rows) return std::nullopt;
    parsed[row] = std::move(triple);
    pos = i + 1;
  }
  return parsed;
}

// The verdict on a well-formed cookie, and the host calls that reach it.
int32_t expected_agreement(const host::Namespace &ns, const host::Entry &entry, const Parsed &parsed,
                           std::vector<host::HostCall> &calls) {
  for (std::size_t i = 0; i < rows; ++i) {
    const int32_t id = ns.attribute_id(attribute_names[i]);
    calls.push_back({host::HostCall::attribute_id, attribute_names[i], id, nullptr});
    if (id == 0 && parsed[i]) return 0;
    calls.push_back({host::HostCall::attribute, {}, id, &entry});
    const char *value = ns.attribute(entry, id);
    if ((value == nullptr) != !parsed[i]) return 0;
    if (value != nullptr && (parsed[i]->value != value || parsed[i]->type != "no-type")) return 0;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::keep_report_channel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > 1 << 16) return 0;
  fuzz::Fields in{data, size};
  const uint8_t present = in.byte();
  const uint8_t unknown = in.byte();

  std::vector<std::string> known;
  for (std::size_t i = 0; i < attribute_count; ++i)
    if ((unknown & (1U << i)) == 0) known.emplace_back(attribute_names[i]);
  host::Namespace ns{known};
  host::Entry &entry = ns.add_entry("fuzzed");
  std::optional<std::string> values[attribute_count];  // as the module sees them
  for (std::size_t i = 0; i < attribute_count; ++i) {
    std::string text = in.next();
    if ((present & (1U << i)) != 0 && ns.set(entry, attribute_names[i], text)) values[i] = std::move(text);
  }

  // The writer, and the writer's cookie read back.
  std::vector<host::HostCall> log;
  ns.record_calls(&log);
  char *written = nullptr;
  require(fns::get_entry_cookie(&ns, &entry, &written) == 1 && written != nullptr, "get_entry_cookie failed");
  std::vector<host::HostCall> writer_calls;
  for (std::size_t i = 0; i < rows; ++i) {
    const int32_t id = ns.attribute_id(attribute_names[i]);
    writer_calls.push_back({host::HostCall::attribute_id, attribute_names[i], id, nullptr});
    if (id != 0) writer_calls.push_back({host::HostCall::attribute, {}, id, &entry});
  }
  require(log == writer_calls, "get_entry_cookie's host calls");
  const std::string cookie = expected_cookie(values);
  require(cookie == written, "cookie text");
  const bool recorded = values[0] || values[1] || values[2] || values[3];
  require(fns::match_entry_cookie(&ns, written, &entry) == (recorded ? 1 : 0), "entry against its own cookie");
  std::free(written);

  // Arbitrary bytes, in an allocation of their exact size.
  const std::string_view rest = in.rest();
  const std::string_view text = rest.substr(0, rest.find('\0'));
  auto copy = std::make_unique<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  const bool null_cookie = (unknown & 0x80U) != 0;

  log.clear();
  const int32_t agreed = fns::match_entry_cookie(&ns, null_cookie ? nullptr : copy.get(), &entry);
  const std::optional<Parsed> parsed = parse_cookie(text);
  if (null_cookie || text.empty() || !parsed) {
    require(agreed == 0, "a null, empty or malformed cookie agreed");
    require(log.empty(), "the host was called for a null, empty or malformed cookie");
  } else {
    std::vector<host::HostCall> calls;
    require(agreed == expected_agreement(ns, entry, *parsed, calls), "match_entry_cookie's verdict");
    require(log == calls, "match_entry_cookie's host calls");
  }
  return 0;
}
