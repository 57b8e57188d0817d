// --summary: how many files of each kind a run met, and their total size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/read/look.h"
#include "cli/options.h"
#include "engine/database/database.h"

namespace cli {

struct KindTotal {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

// Kept by each worker on its own and merged once the run is over, so that
// counting takes no lock.
class Tally {
 public:
  void add(std::string_view kind, std::uint64_t bytes);
  // A file as its line would name it (the text of the kind in the output's
  // form, with -k's and -z's parts), of the size its sample was read from.
  void add(const Options &options, const host::Database &db, const Looked &looked, std::uint64_t bytes);
  void merge(const Tally &other);

  // The kinds by total size, largest first; then by count, then by name,
  // so that the order never depends on the workers.
  std::vector<std::pair<std::string, KindTotal>> largest_first() const;
  KindTotal total() const;

 private:
  std::unordered_map<std::string, KindTotal> kinds_;
};

// The summary as it is written: with --json one object,
// {"files":N,"bytes":N,"kinds":[{"name":..,"count":N,"bytes":N},...]};
// otherwise one line a kind, COUNT<tab>BYTES<tab>KIND, or, for a terminal,
// a table with sizes for people to read and a bar for each kind's share.
std::string summary_text(const Options &options, const Tally &tally, bool terminal);

// 1536 as "1.5 KiB": bytes below 1024 as they are, then KiB, MiB, ...
std::string human_size(std::uint64_t bytes);

}  // namespace cli
