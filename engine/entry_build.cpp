#include "engine/entry_build.h"

#include <cstdint>
#include <cstring>

#include "module/entry/magic_syntax.h"
#include "module/entry/pattern_check.h"

namespace host {

FilesIds::FilesIds(const Namespace &space)
    : filename(space.attribute_id("FNS_FILENAME")),
      offset(space.attribute_id("FNS_MAGIC_OFFSET")),
      type(space.attribute_id("FNS_MAGIC_TYPE")),
      mask(space.attribute_id("FNS_MAGIC_MASK")),
      match(space.attribute_id("FNS_MAGIC_MATCH")) {}

namespace {

// The entry's five recognition texts, null where absent.
struct Texts {
  const char *filename, *offset, *type, *mask, *match;
  Texts(const Namespace &space, const FilesIds &ids, const Entry &entry)
      : filename(space.attribute(entry, ids.filename)),
        offset(space.attribute(entry, ids.offset)),
        type(space.attribute(entry, ids.type)),
        mask(space.attribute(entry, ids.mask)),
        match(space.attribute(entry, ids.match)) {}
};

// The texts build lays out in its block, all five together.
std::size_t text_lengths(const Texts &texts) {
  std::size_t total = 0;
  for (const char *text : {texts.filename, texts.offset, texts.type, texts.mask, texts.match})
    if (text != nullptr) total += std::strlen(text);
  return total;
}

// Texts that fit a 32-bit length with room to spare leave only the memory
// to blame when build fails.
constexpr std::size_t roomy_texts = std::size_t{1} << 30;

// The type build would refuse, read as build reads it (it reads the type
// only when the offset and the match text are given too).
std::optional<Refusal> type_refusal(const Texts &texts) {
  const char *type = texts.type;
  if (type == nullptr || texts.offset == nullptr || texts.match == nullptr) return std::nullopt;
  const fns::magic_type_read read = fns::read_magic_type(type);
  if (read.refusal == fns::type_accepted) return std::nullopt;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string.
  std::string quoted = "'";
  quoted.append(type).append("'");
  if (read.refusal == fns::type_name_too_long)
    return Refusal{"FNS_MAGIC_TYPE", "magic type " + quoted + " refused: its name before '&' is longer than " +
                                         std::to_string(fns::max_type_name) + " characters"};
  return Refusal{"FNS_MAGIC_TYPE", "magic type " + quoted + " refused: not one of string, byte, short or long"};
}

// Why build failed for an entry whose type it accepts: its pattern, else
// the size of the block or the memory.
Refusal build_failure(const Texts &texts) {
  if (const char *pattern = texts.filename) {
    const auto *text = reinterpret_cast<const unsigned char *>(pattern);
    switch (fns::check_pattern(text, std::strlen(pattern))) {
      case fns::pattern_too_many_states:
        return Refusal{"FNS_FILENAME",
                       "pattern refused: it holds a bracket set whose ']' a range can take and a brace group, and "
                       "matching it would need more than " +
                           std::to_string(fns::extra_state_budget) +
                           " states (or edges) beyond its own positions, or more work there than " +
                           std::to_string(fns::extra_work_budget(std::strlen(pattern))) + " steps"};
      case fns::pattern_no_memory:
        return Refusal{"FNS_FILENAME", "pattern refused: no memory to compile it", true};
      case fns::pattern_accepted:
        break;
    }
  }
  if (text_lengths(texts) < roomy_texts) return Refusal{"", "entry refused: memory ran out", true};
  return Refusal{"", "entry refused: its texts do not fit the 32-bit block length"};
}

}  // namespace

std::optional<Refusal> type_refusal(const Namespace &space, const FilesIds &ids, const Entry &entry) {
  return type_refusal(Texts(space, ids, entry));
}

bool build_may_refuse(const Namespace &space, const FilesIds &ids, const Entry &entry) {
  const Texts texts(space, ids, entry);
  if (texts.filename != nullptr) {
    std::size_t spellings = 0;
    if (fns::chosen_form(reinterpret_cast<const unsigned char *>(texts.filename), spellings) == fns::form_general)
      return true;
  }
  return text_lengths(texts) >= roomy_texts;
}

Built build_entry(const Module &module, Namespace &space, Entry &entry) {
  const Texts texts(space, FilesIds(space), entry);
  Built built;
  built.refusal = type_refusal(texts);
  if (built.refusal) return built;
  void *block = nullptr;
  int32_t length = 0;
  if (module.build()(&space, &entry, &block, &length) != 0) {
    built.refusal = build_failure(texts);
    return built;
  }
  built.block.reset(block);
  return built;
}

}  // namespace host
