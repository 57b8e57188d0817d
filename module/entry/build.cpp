// build: compiles an entry's recognition attributes into one match record
// block. All parsing of attribute text happens here, once per entry, so that
// match only compares.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "module/entry/convert_str.h"
#include "module/entry/match_record.h"
#include "module/entry/number_text.h"
#include "module/memory/heap_buffer.h"
#include "module/manager/host_calls.h"
#include "module/manager/operations.h"
#include "module/pattern/pattern_compiler.h"
#include "module/pattern/pattern_form.h"
#include "module/pattern/spellings.h"

namespace fns {
namespace {

// Attributes in the order the host is asked for them: all ids, then all values.
enum attribute_index { filename, magic_offset, magic_match, magic_type_text, magic_mask, attribute_count };

constexpr const char *attribute_names[attribute_count] = {
    "FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_MATCH", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK",
};

// A type name longer than this before '&' is refused before it is compared.
constexpr std::size_t max_type_name = 28;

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

// Reads a numeric match text: an optional operator character, then a number.
void read_numeric_match(const char *text, match_record &record) {
  record.op = op_equal;
  for (const auto &known : operator_chars) {
    if (*text == known.c) {
      record.op = known.code;
      ++text;
      break;
    }
  }
  record.value.number = atolo(text);
}

// False, after the one message; it is best effort: a closed stream must not
// change the verdict.
bool refuse_type(const char *type_text) {
  (void)std::fprintf(stderr, "Unknown magic type %s\n", type_text);
  return false;
}

// Adds n to size unless that passes the largest length the host can be told.
bool grow_size(std::size_t &size, std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX) || size > static_cast<std::size_t>(INT32_MAX) - n) return false;
  size += n;
  return true;
}

// The magic test, when offset, match text and type are all given; without
// any of the three the record keeps type 0 and no mask, operator or value.
// A string match text is converted into `converted`. False when build must
// fail: a type it does not accept (with the message), or no memory.
bool read_magic(const char *const (&values)[attribute_count], match_record &record, heap_buffer &converted,
                std::size_t &text_length) {
  const char *type_text = values[magic_type_text];
  const char *match_text = values[magic_match];
  if (values[magic_offset] == nullptr || match_text == nullptr || type_text == nullptr) return true;
  record.offset = static_cast<int32_t>(atolo(values[magic_offset]));
  std::string_view name{type_text};
  if (const char *ampersand = std::strchr(type_text, '&')) {
    // A mask after '&' overrides FNS_MAGIC_MASK.
    name = name.substr(0, static_cast<std::size_t>(ampersand - type_text));
    if (name.size() > max_type_name) return refuse_type(type_text);
    record.mask = atolo(ampersand + 1);
  } else if (values[magic_mask] != nullptr) {
    record.mask = atolo(values[magic_mask]);
  }
  record.type = type_code(name);
  if (record.type == magic_none) return refuse_type(type_text);
  if (record.type != magic_string) {
    read_numeric_match(match_text, record);
    return true;
  }
  const std::size_t raw = std::strlen(match_text);
  if (raw == SIZE_MAX) return false;
  converted = heap_buffer{raw + 1};
  if (!converted) return false;
  text_length = convert_str(match_text, converted.get());
  return true;
}

// What build learns of the pattern: its form, its filter, and the spellings
// or compiled form that go after the texts, growing size by what they take
// (the compiled form at the next 4-byte boundary, noted in program_offset).
// False for a pattern that cannot be laid out within the host's 32-bit
// length, or that is refused for its states.
bool learn_pattern(const unsigned char *text, std::size_t pattern_length, match_record &record,
                   pattern_compiler &compiler, std::size_t &size, std::size_t &spellings_length,
                   std::size_t &program_offset) {
  record.form = classify_pattern(text);
  if (record.form == form_flat_groups && (spellings_length = spellings_size(text)) == 0)
    record.form = form_general;  // too long to spell out
  record.filter = make_name_filter(text, record.pattern_length, record.form);
  if (!grow_size(size, spellings_length)) return false;
  if (record.form != form_general) return true;
  // A pattern whose every walk could stall is refused; so is one that does
  // not fit memory.
  if (compiler.compile(text, pattern_length, extra_state_budget) != pattern_compiler::compiled) return false;
  program_offset = (size + alignof(compiled_pattern) - 1) & ~(alignof(compiled_pattern) - 1);
  size = program_offset;
  return program_offset <= static_cast<std::size_t>(INT32_MAX) && grow_size(size, compiler.size());
}

}  // namespace

int32_t build(void *ns, void *entry, void **block, int32_t *length) {
  int32_t ids[attribute_count]{};
  for (int i = 0; i < attribute_count; ++i) ids[i] = vor_get_attribute_id(ns, attribute_names[i]);
  const char *values[attribute_count]{};
  for (int i = 0; i < attribute_count; ++i) values[i] = vor_get_attribute(ns, entry, ids[i]);

  match_record record{};
  const char *pattern = values[filename];
  const std::size_t pattern_length = pattern != nullptr ? std::strlen(pattern) : 0;
  heap_buffer converted;
  std::size_t text_length = 0;
  if (!read_magic(values, record, converted, text_length)) return 1;

  // Every length is measured in size_t and checked against what the host can
  // be told (a 32-bit length) before it is narrowed or anything is compiled.
  std::size_t size = sizeof record;
  if (pattern != nullptr && !grow_size(size, pattern_length + 1)) return 1;
  if (record.type == magic_string && !grow_size(size, text_length + 1)) return 1;
  record.pattern_length = static_cast<uint32_t>(pattern_length);
  record.text_length = static_cast<uint32_t>(text_length);

  std::size_t spellings_length = 0;
  std::size_t program_offset = 0;
  pattern_compiler compiler;
  if (pattern != nullptr &&
      !learn_pattern(reinterpret_cast<const unsigned char *>(pattern), pattern_length, record, compiler, size,
                     spellings_length, program_offset))
    return 1;

  heap_buffer result{size};
  if (!result) return 1;
  char *tail = result.get() + sizeof record;
  if (pattern != nullptr) {
    std::memcpy(tail, pattern, pattern_length + 1);
    record.pattern = tail;
    tail += pattern_length + 1;
  }
  if (record.type == magic_string) {
    std::memcpy(tail, converted.get(), text_length + 1);
    record.value.text = reinterpret_cast<const unsigned char *>(tail);
    tail += text_length + 1;
  }
  if (spellings_length != 0) {
    write_spellings(reinterpret_cast<const unsigned char *>(record.pattern), reinterpret_cast<unsigned char *>(tail));
    record.spellings = reinterpret_cast<const unsigned char *>(tail);
  }
  if (program_offset != 0) {
    char *at = result.get() + program_offset;
    std::memset(tail + spellings_length, 0, static_cast<std::size_t>(at - (tail + spellings_length)));
    compiler.write(at);
    record.program = reinterpret_cast<const compiled_pattern *>(at);
  }
  std::memcpy(result.get(), &record, sizeof record);
  *length = static_cast<int32_t>(size);
  *block = result.release();
  return 0;
}

}  // namespace fns
