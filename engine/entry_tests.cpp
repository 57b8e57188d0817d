/*
 * Turns an entry's recognition texts into plain values, using the module's own parsers so that
 * host and module agree on them. read_entry_tests looks the texts up by name and adds the pattern;
 * read_magic_test does the parsing and also serves callers that already hold the texts.
 */
#include "engine/entry_tests.h"

#include <cstring>
#include <vector>

#include "module/entry/convert_str.h"
#include "module/entry/magic_syntax.h"
#include "module/entry/number_text.h"

namespace host {
namespace {

const char *value(const Namespace &space, const Entry &entry, const char *name) {
  return space.attribute(entry, space.attribute_id(name));
}

}  // namespace

EntryTests read_entry_tests(const Namespace &space, const Entry &entry) {
  EntryTests tests = read_magic_test(value(space, entry, "FNS_MAGIC_OFFSET"), value(space, entry, "FNS_MAGIC_TYPE"),
                                     value(space, entry, "FNS_MAGIC_MASK"), value(space, entry, "FNS_MAGIC_MATCH"));
  // Set even when the magic test is absent or refused.
  if (const char *pattern = value(space, entry, "FNS_FILENAME")) tests.pattern = pattern;
  return tests;
}

EntryTests read_magic_test(const char *offset, const char *type, const char *mask, const char *match) {
  EntryTests tests;
  if (offset == nullptr || type == nullptr || match == nullptr) return tests;
  const fns::magic_type_read read = fns::read_magic_type(type);
  if (read.refusal != fns::type_accepted) {
    tests.refused = true;
    return tests;
  }
  // The cast can give a negative offset, which magic_key gives up on.
  tests.offset = static_cast<std::int32_t>(fns::atolo(offset));
  switch (read.code) {
    case fns::magic_byte:
      tests.magic = EntryTests::Magic::byte;
      break;
    case fns::magic_short:
      tests.magic = EntryTests::Magic::shorts;
      break;
    case fns::magic_long:
      tests.magic = EntryTests::Magic::longs;
      break;
    case fns::magic_string: {
      tests.magic = EntryTests::Magic::string;
      std::vector<char> out(std::strlen(match) + 1);
      // Uses the returned length, so zero bytes inside the converted text are kept.
      tests.text.assign(out.data(), fns::convert_str(match, out.data()));
      return tests;
    }
    case fns::magic_none:
      return tests;
  }
  // A mask inside the type text wins over the mask attribute.
  const char *mask_text = read.mask != nullptr ? read.mask : mask;
  if (mask_text != nullptr) tests.mask = fns::atolo(mask_text);
  // Equality is the starting operator handed to the parser.
  fns::magic_operator op = fns::op_equal;
  fns::read_numeric_match(match, op, tests.value);
  tests.op = op;
  return tests;
}

}  // namespace host
