#include "engine/entry_build.h"

#include <cstdint>
#include <cstring>

#include "module/entry/magic_syntax.h"
#include "module/entry/pattern_check.h"

namespace host {
namespace {

const char *value(const Namespace &space, const Entry &entry, const char *name) {
  return space.attribute(entry, space.attribute_id(name));
}

// The type build would refuse, read as build reads it (it reads the type
// only when the offset and the match text are given too).
std::optional<Refusal> type_refusal(const Namespace &space, const Entry &entry) {
  const char *type = value(space, entry, "FNS_MAGIC_TYPE");
  if (type == nullptr || value(space, entry, "FNS_MAGIC_OFFSET") == nullptr ||
      value(space, entry, "FNS_MAGIC_MATCH") == nullptr)
    return std::nullopt;
  const fns::magic_type_read read = fns::read_magic_type(type);
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string.
  std::string quoted = "'";
  quoted.append(type).append("'");
  switch (read.refusal) {
    case fns::type_accepted:
      return std::nullopt;
    case fns::type_name_too_long:
      return Refusal{"FNS_MAGIC_TYPE", "magic type " + quoted + " refused: its name before '&' is longer than " +
                                           std::to_string(fns::max_type_name) + " characters"};
    case fns::type_name_unknown:
      break;
  }
  return Refusal{"FNS_MAGIC_TYPE", "magic type " + quoted + " refused: not one of string, byte, short or long"};
}

// Why build failed for an entry whose type it accepts: its pattern, else
// the size of the block or the memory.
Refusal build_failure(const Namespace &space, const Entry &entry) {
  if (const char *pattern = value(space, entry, "FNS_FILENAME")) {
    const auto *text = reinterpret_cast<const unsigned char *>(pattern);
    switch (fns::check_pattern(text, std::strlen(pattern))) {
      case fns::pattern_too_many_states:
        return Refusal{"FNS_FILENAME",
                       "pattern refused: it holds a bracket set whose ']' a range can take and a brace group, and "
                       "matching it would need more than " +
                           std::to_string(fns::extra_state_budget) + " states beyond its own positions"};
      case fns::pattern_no_memory:
        return Refusal{"FNS_FILENAME", "pattern refused: no memory to compile it", true};
      case fns::pattern_accepted:
        break;
    }
  }
  // The block holds the texts and a few fields; texts that fit a 32-bit
  // length with room to spare leave only the memory to blame.
  std::size_t texts = 0;
  for (const char *name : {"FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"})
    if (const char *text = value(space, entry, name)) texts += std::strlen(text);
  if (texts < (std::size_t{1} << 30))
    return Refusal{"", "entry refused: memory ran out", true};
  return Refusal{"", "entry refused: its texts do not fit the 32-bit block length"};
}

}  // namespace

Built build_entry(const Module &module, Namespace &space, Entry &entry) {
  Built built;
  built.refusal = type_refusal(space, entry);
  if (built.refusal) return built;
  void *block = nullptr;
  int32_t length = 0;
  if (module.build()(&space, &entry, &block, &length) != 0) {
    built.refusal = build_failure(space, entry);
    return built;
  }
  built.block.reset(block);
  return built;
}

}  // namespace host
