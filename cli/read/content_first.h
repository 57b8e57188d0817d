// Text whose name says one kind and whose content another: the content
// decides. A kind the name alone gave gives way to the kind the bytes show
// without the name (C and C++ excepted: their content does not tell them
// apart, the name does), and JSON or C by name that the content rules out
// gives way to what the content is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/read/inspect.h"
#include "engine/engine.h"

namespace cli {

// The entries that name text by its content alone, in database order, each
// with the bytes the text must start with for it to apply; worked out once
// for a database by each worker (its workspace holds them).
struct ContentPlaces {
  struct Start {
    std::size_t index;
    std::string bytes;
  };
  const host::Database *database = nullptr;
  std::vector<Start> starts;
  int32_t name_id = 0;   // FNS_FILENAME's id in the database
  int32_t magic_id = 0;  // FNS_MAGIC_OFFSET's
};

// The entry that names the file once its content has had its say: index
// itself, or another (an entry of the database, or -1 when index was -1).
int content_first(const host::Engine &engine, int index, const Sample &sample, const host::SampleContent &content,
                  ContentPlaces &places);

}  // namespace cli
