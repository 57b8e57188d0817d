// Building one entry through the module, with the module's own reading of
// its attributes first: an entry the module would refuse for its type is
// never handed to build (which would write its one message), and every
// refusal comes back as a value that says which attribute is refused and why.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/database/database.h"
#include "engine/host/module.h"

namespace host {

// A match record block that build made; it frees the block.
struct BlockFree {
  void operator()(void *block) const { std::free(block); }
};
using Block = std::unique_ptr<void, BlockFree>;

// Why the module refuses an entry: the attribute it refuses (empty when it
// is the entry as a whole) and a sentence for a person.
struct Refusal {
  std::string attribute;
  std::string reason;
  // The module could not allocate the block or the pattern: the entry is
  // sound, and a caller that can say "out of memory" should.
  bool out_of_memory = false;
};

// What building one entry gave: a block, or why there is none.
struct Built {
  Block block;
  std::optional<Refusal> refusal;
};

Built build_entry(const Module &module, Namespace &space, Entry &entry);

// The ids of the five recognition attributes, looked up once for many entries.
struct FilesIds {
  explicit FilesIds(const Namespace &space);
  int32_t filename, offset, type, mask, match;
};

// The refusal of an entry that build would turn away for its type, which
// the host reads itself without asking the module.
std::optional<Refusal> type_refusal(const Namespace &space, const FilesIds &ids, const Entry &entry);

// Whether build could refuse an entry whose type it accepts for anything but
// memory: a pattern of the general form (its automaton may pass the state
// budget) or texts near the 32-bit block length. Any other entry can be
// built when it is first needed, with no refusal to find out at the start.
bool build_may_refuse(const Namespace &space, const FilesIds &ids, const Entry &entry);

}  // namespace host
