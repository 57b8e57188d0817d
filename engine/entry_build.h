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

}  // namespace host
