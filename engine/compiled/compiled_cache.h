// A folder of compiled databases, so that a database read from TOML or
// shared-mime-info is parsed once and then only mapped. Each file holds one
// database under one key (what made it: the program's version, the module,
// the word size and byte order, the options), with the stamp of its sources
// (source_stamp.h); it is used only when both are byte for byte what the
// caller has now, and after the checksum and every bound are checked.
//
// Safety: the folder is created private (0700) and refused if it is not a
// folder, if another user owns it or if others may write to it; files are
// written whole to a temporary name and renamed, never changed in place, and
// opened without following links. At most max_entries files are kept, the
// oldest removed first. A cache that cannot be used (no home, a read-only or
// refused folder, a full disk) is no error: the database is read from its
// sources as without one.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/database/database.h"

namespace host {

inline constexpr std::size_t default_cache_entries = 16;

// The folder: chosen when set and not empty, else $XDG_CACHE_HOME/NAME when
// that is absolute, else $HOME/.cache/NAME; empty (no cache) without either.
std::string cache_folder(const char *chosen, const char *xdg_cache_home, const char *home, const std::string &name);

class CompiledCache {
 public:
  // The folder, created when missing; null when it cannot be used.
  static std::unique_ptr<CompiledCache> open(const std::string &folder,
                                             std::size_t max_entries = default_cache_entries);
  ~CompiledCache();
  CompiledCache(const CompiledCache &) = delete;
  CompiledCache &operator=(const CompiledCache &) = delete;

  // The database kept under key, made from sources as they now are; null
  // when there is none, or it is stale or damaged.
  std::unique_ptr<Database> load(const std::string &key, const std::string &sources) const;
  // Keeps the database under key, replacing what was there; false when it
  // could not be written (the folder is left as it was).
  bool store(const std::string &key, const std::string &sources, const Database &db) const;

  // The file a key is kept in, within the folder.
  static std::string file_name(const std::string &key);

 private:
  CompiledCache(int folder, std::size_t max_entries) : folder_(folder), max_entries_(max_entries) {}
  void evict() const;
  int folder_;
  std::size_t max_entries_;
  mutable std::atomic<unsigned> serial_{0};  // tells this run's temporary files apart
};

}  // namespace host
