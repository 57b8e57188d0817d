// match: the entry test, run for every file against every entry. It parses
// nothing and calls nothing of the host; it compares the file's base name with
// the record's pattern and, given a sample, its leading bytes with the record.
#include <cstdint>
#include <cstring>

#include "module/entry/magic_check.h"
#include "module/entry/match_record.h"
#include "module/manager/operations.h"
#include "module/pattern/compiled_pattern.h"
#include "module/pattern/one_restart_walk.h"
#include "module/pattern/spellings.h"

namespace fns {
namespace {

// The text after the last '/', or the whole name; empty for a name ending in '/'.
const char *base_name(const char *name) {
  const char *slash = std::strrchr(name, '/');
  return slash != nullptr ? slash + 1 : name;
}

// The name test: 0 refuses; 1, or -1 for a malformed pattern, lets it pass.
// Most names are refused on their first byte or their last ones.
bool name_passes(const match_record &record, const char *base) {
  const name_filter &filter = record.filter;
  if (!filter.all_leads && !lead_passes(filter.lead, static_cast<unsigned char>(*base))) return false;
  if (filter.literal_tail != 0) {
    const std::size_t length = std::strlen(base);
    if (!tail_passes(base, length, record.pattern, record.pattern_length, filter.literal_tail)) return false;
    if (filter.tail_decides) return true;
    if (record.form == form_literal) return length == record.pattern_length;
  }
  const auto *name = reinterpret_cast<const unsigned char *>(base);
  switch (record.form) {
    case form_flat_groups:
      return spellings_match(name, record.spellings) != 0;
    case form_general:
      return automaton_walk(*record.program, name) != 0;
    case form_literal:
      return std::strcmp(base, record.pattern) == 0;
    case form_plain:
    default:
      return one_restart_walk(name, reinterpret_cast<const unsigned char *>(record.pattern)) != 0;
  }
}

}  // namespace

int32_t match(int32_t argc, void **argv, void * /*unused*/, void *block, void *result,
              void **result_slot) {
  // A count of 0 would read as "applies" if returned unchanged, though nothing
  // was stored: it does not apply. Negative counts are returned unchanged.
  if (argc == 0) return 1;
  if (argc < 0) return argc;

  // The block is build's, malloc'd and so aligned for the record it starts with.
  const match_record &record = *static_cast<const match_record *>(block);

  const auto *name = static_cast<const char *>(argv[0]);
  if (name == nullptr) return 1;
  if (record.pattern != nullptr && !name_passes(record, base_name(name))) return 1;

  if (argc >= 3) {
    const auto *sample = static_cast<const unsigned char *>(argv[1]);
    auto length = static_cast<int32_t>(reinterpret_cast<intptr_t>(argv[2]));
    if (sample == nullptr) length = 0;  // never read a sample that is not there
    if (!magic_test_passes(record, sample, length)) return 1;
  }
  *result_slot = result;
  return 0;
}

}  // namespace fns
