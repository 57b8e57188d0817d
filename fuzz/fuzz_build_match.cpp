// build on arbitrary attribute texts, then match of an arbitrary name and
// sample against the block it made.
//
// Input: three control bytes, then the five attribute values, then the file
// name, each ended by a zero byte; what follows is the content sample.
//   byte 0: bits 0-4 which of the five attributes the entry has (in the order
//           of attribute_names below); bits 5-7 the argument count, -2 to 5
//   byte 1: bits 0-4 which attributes the namespace does not know (id 0)
//   byte 2: how the stated sample length is chosen, from negative up to the
//           sample's real length, never above it
//
// Besides crashes and sanitizer reports, each result is checked against plain
// references that share no code with the module: the record's fields and the
// block's documented layout against the attribute texts (numbers through
// strtol, escapes by a second converter written here), and match's answer
// against the reference matcher (tests/reference/) on the base name and a
// magic test written here on the record. A disagreement on the name is
// reported with the pattern, the name and both answers.
//
// A pattern text that starts with 0xFF drives the structured generator
// (fuzz/structured_pattern.h) with its other bytes instead: the grown
// pattern is the entry's, and the grown name replaces the file name.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module/entry/match_record.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_report.h"
#include "fuzz/reference_budget.h"
#include "fuzz/structured_pattern.h"
#include "engine/host/namespace.h"
#include "module/manager/operations.h"
#include "module/pattern/compiled_pattern.h"
#include "module/pattern/pattern_compiler.h"
#include "tests/reference/reference_match.h"

namespace {

enum { filename, offset, type, mask, match_text, attribute_count };
constexpr const char *attribute_names[attribute_count] = {"FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE",
                                                          "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"};

using fuzz::require;

// A number text as "%li" reads it, cut to 32 bits; nothing when it overflows
// a long, where the low bits are the module's own affair.
std::optional<uint32_t> number_text(const std::string &text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 0);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<uint32_t>(static_cast<unsigned long>(value));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The backslash escapes of string match texts, up to the first zero byte.
std::string escapes(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    char c = in[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i == in.size()) break;
    c = in[i++];
    const std::string_view controls = "b\bf\fn\nr\rt\tv\v";
    const std::size_t control = controls.find(c);
    if (control != std::string_view::npos && control % 2 == 0) {
      out += controls[control + 1];
    } else if (c >= '0' && c <= '7') {
      unsigned v = static_cast<unsigned>(c - '0');
      for (int k = 0; k < 2 && i < in.size() && in[i] >= '0' && in[i] <= '7'; ++k)
        v = v * 8 + static_cast<unsigned>(in[i++] - '0');
      out += static_cast<char>(v & 0xFFU);
    } else if (c == 'x') {
      unsigned v = 0;
      for (int k = 0; k < 3 && i < in.size() && hex_digit(in[i]) >= 0; ++k)
        v = v * 16 + static_cast<unsigned>(hex_digit(in[i++]));
      out += static_cast<char>(v & 0xFFU);
    } else {
      out += c;
    }
  }
  return out.substr(0, out.find('\0'));
}

int32_t expected_type(std::string_view name) {
  if (name == "string") return fns::magic_string;
  if (name == "byte") return fns::magic_byte;
  if (name == "short") return fns::magic_short;
  if (name == "long") return fns::magic_long;
  return fns::magic_none;
}

// The magic test, taken from the record alone: big-endian, one byte at a
// time, never outside [sample, sample + length). A negative offset fails.
bool expected_magic(const fns::match_record &r, const unsigned char *sample, int32_t length) {
  if (length < r.offset || r.offset < 0) return false;
  const int64_t room = int64_t{length} - r.offset;
  int width = 0;
  switch (r.type) {
    case fns::magic_byte: width = 1; break;
    case fns::magic_short: width = 2; break;
    case fns::magic_long: width = 4; break;
    case fns::magic_string:
      if (int64_t{r.text_length} > room) return false;
      for (uint32_t i = 0; i < r.text_length; ++i)
        if (sample[r.offset + int64_t{i}] != r.value.text[i]) return false;
      return true;
    default: return true;
  }
  if (room < width) return false;
  uint32_t data = 0;
  for (int i = 0; i < width; ++i) data = (data << 8U) | sample[r.offset + i];
  if (r.mask != 0) data &= r.mask;
  const uint32_t v = r.value.number;
  switch (r.op) {
    case fns::op_equal: return data == v;
    case fns::op_at_most: return data <= v;
    case fns::op_at_least: return data >= v;
    case fns::op_all_bits: return (data & v) == v;
    case fns::op_differs: return data != v;
    default: return true;
  }
}

void check_record(const fns::match_record &r, const char *block, int32_t length,
                  const std::optional<std::string> (&values)[attribute_count]) {
  std::size_t expected_length = sizeof r;
  if (values[filename]) {
    require(r.pattern == block + sizeof r, "pattern not right after the record");
    require(std::strcmp(r.pattern, values[filename]->c_str()) == 0, "pattern copy differs");
    require(r.pattern_length == values[filename]->size(), "pattern length");
    expected_length += values[filename]->size() + 1;
  } else {
    require(r.pattern == nullptr, "pattern without FNS_FILENAME");
  }

  const bool magic = values[offset] && values[type] && values[match_text];
  if (!magic) {
    require(r.type == fns::magic_none && r.mask == 0 && r.op == 0 && r.value.number == 0 && r.offset == 0,
            "magic fields set without offset, type and match");
  } else {
    if (auto o = number_text(*values[offset])) require(static_cast<uint32_t>(r.offset) == *o, "offset");
    const std::string &type_text = *values[type];
    const std::size_t amp = type_text.find('&');
    std::optional<uint32_t> m = 0U;
    if (amp != std::string::npos) m = number_text(type_text.substr(amp + 1));
    else if (values[mask]) m = number_text(*values[mask]);
    if (m) require(r.mask == *m, "mask");
    require(r.type == expected_type(std::string_view{type_text}.substr(0, amp)), "type code");

    const std::string &text = *values[match_text];
    if (r.type == fns::magic_string) {
      const std::string converted = escapes(text);
      require(r.text_length == converted.size(), "converted text length");
      const char *tail = block + expected_length;
      require(reinterpret_cast<const char *>(r.value.text) == tail, "text not after the pattern");
      require(std::memcmp(tail, converted.c_str(), converted.size() + 1) == 0, "converted text differs");
      expected_length += converted.size() + 1;
    } else {
      const std::string_view ops = "=><&^";
      const std::size_t op = text.empty() ? std::string_view::npos : ops.find(text[0]);
      const bool skip = op != std::string_view::npos;
      require(r.op == (skip ? static_cast<int32_t>(op) : 0), "operator");
      if (auto v = number_text(text.substr(skip ? 1 : 0))) require(r.value.number == *v, "numeric value");
    }
  }
  // A pattern that needs the general walk is followed, at the next 4-byte
  // boundary, by its compiled form, which ends the block. The spellings of a
  // pattern of flat groups follow the texts; how they are laid out is build's
  // own affair, so only their room is checked.
  if (r.program != nullptr) {
    require(values[filename].has_value(), "a compiled form without a pattern");
    expected_length = (expected_length + 3) & ~std::size_t{3};
    require(reinterpret_cast<const char *>(r.program) == block + expected_length, "compiled form not after the texts");
    expected_length += sizeof(fns::compiled_pattern) + r.program->state_count * sizeof(fns::program_state) +
                       r.program->extra_count * sizeof(uint32_t);
  } else if (values[filename] && values[filename]->find('{') != std::string::npos) {
    require(static_cast<std::size_t>(length) >= expected_length, "block shorter than its texts");
    return;
  }
  require(static_cast<std::size_t>(length) == expected_length, "block length");
}

// build refuses a pattern whose states beyond its own positions, or whose
// work off them, exceed the budgets: the compiler, given them, says so. (Compiling without one
// to count them all can take exponential time and memory on exactly these
// patterns.)
bool over_budget(const std::string &pattern) {
  fns::pattern_compiler compiler;
  const auto *text = reinterpret_cast<const unsigned char *>(pattern.c_str());
  return compiler.compile(text, pattern.size(), fns::extra_state_budget) == fns::pattern_compiler::refused;
}

// The base name, as match takes it: everything after the last '/'.
std::string base_name(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int32_t stated_length(uint8_t selector, std::size_t real) {
  const auto size = static_cast<int32_t>(real);
  switch (selector) {
    case 0xFF: return INT32_MIN;
    case 0xFE: return -1 - size;
    default: return size - static_cast<int32_t>(selector % (real + 2));  // real down to -1
  }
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
  const uint8_t length_selector = in.byte();
  const int32_t argc = static_cast<int32_t>(present >> 5U) - 2;

  std::vector<std::string> known;
  for (int i = 0; i < attribute_count; ++i)
    if ((unknown & (1U << i)) == 0) known.emplace_back(attribute_names[i]);
  host::Namespace ns{known};
  host::Entry &entry = ns.add_entry("fuzzed");
  std::optional<std::string> values[attribute_count];  // as the module sees them
  std::optional<fuzz::structured_case> grown;
  for (int i = 0; i < attribute_count; ++i) {
    std::string text = in.next();
    if (i == filename && !text.empty() && static_cast<unsigned char>(text[0]) == 0xFF) {
      fuzz::choices stream{reinterpret_cast<const uint8_t *>(text.data()) + 1, text.size() - 1};
      grown = fuzz::pattern_grower{stream}.grow();
      text = grown->pattern;
    }
    if ((present & (1U << i)) != 0 && ns.set(entry, attribute_names[i], text)) values[i] = std::move(text);
  }
  std::string name = in.next();
  if (grown) name = grown->name;
  const std::string_view sample_bytes = in.rest();

  void *block = nullptr;
  int32_t length = -7;
  const int32_t built = fns::build(&ns, &entry, &block, &length);
  if (built != 0 && values[filename] && over_budget(*values[filename])) {
    require(block == nullptr && length == -7, "a failed build stored something");
    return 0;  // refused for its states, whatever the rest holds
  }
  if (values[offset] && values[type] && values[match_text]) {
    const std::string &t = *values[type];
    const std::size_t amp = t.find('&');
    const bool refused = (amp != std::string::npos && amp > 28) ||
                         expected_type(std::string_view{t}.substr(0, amp)) == fns::magic_none;
    require(built == (refused ? 1 : 0), "build's verdict on the type");
  } else {
    require(built == 0, "build failed without a magic test to refuse");
  }
  if (built != 0) {
    require(block == nullptr && length == -7, "a failed build stored something");
    return 0;
  }

  fns::match_record record;
  std::memcpy(&record, block, sizeof record);
  check_record(record, static_cast<const char *>(block), length, values);

  // Name and sample in allocations of their exact size, so that any read past
  // them is caught.
  auto name_copy = fuzz::exact_copy(name);
  auto sample = std::make_unique<unsigned char[]>(sample_bytes.size());
  if (!sample_bytes.empty()) std::memcpy(sample.get(), sample_bytes.data(), sample_bytes.size());
  const int32_t stated = stated_length(length_selector, sample_bytes.size());
  void *argv[3] = {name_copy.get(), sample.get(), reinterpret_cast<void *>(intptr_t{stated})};

  int marker = 0;
  void *const untouched = &known;
  void *slot = untouched;
  const int32_t result = fns::match(argc, argv, nullptr, block, &marker, &slot);
  if (argc < 1) {
    // A negative count is returned unchanged; 0 does not apply.
    require(result == (argc < 0 ? argc : 1), "count below 1");
    require(slot == untouched, "result slot written for a count below 1");
  } else {
    require(result == 0 || result == 1, "match's answer is 0 or 1");
    require(slot == (result == 0 ? static_cast<void *>(&marker) : untouched), "result slot");
    // A malformed pattern (-1) lets the name test pass, as a match does.
    const std::string base = base_name(name);
    const bool magic_passes = argc < 3 || expected_magic(record, sample.get(), stated);
    if (!magic_passes) {
      require(result == 1, "match applies though the magic test fails");
    } else if (!values[filename]) {
      require(result == 0, "match refuses an entry without tests that fail");
    } else if (fuzz::reference_can_take(base, *values[filename])) {
      const int reference = fns_reference::fns_match(base.c_str(), values[filename]->c_str());
      if (result != (reference != 0 ? 0 : 1))
        fuzz::disagreement("build and match, 0 applies", *values[filename], base, result, reference);
    }
  }
  std::free(block);
  return 0;
}
