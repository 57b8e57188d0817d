// The stand-in engine at work: it builds every entry of a database once, keeps
// the match record blocks, and asks the module, entry by entry in database
// order, whether a file belongs to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/database.h"
#include "host/module.h"

namespace host {

// What happened when a file was tested against one entry.
enum class Verdict { applies, name_failed, magic_failed, not_built };

class Engine {
 public:
  // Builds every entry; entries the module refuses never apply.
  // The database and the module must outlive the engine. While it builds,
  // file descriptor 2 points at a temporary file that collects the module's
  // messages, so build engines before starting threads that write there.
  Engine(const Module &module, Database &db);
  ~Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  // The index of the first entry from index `from` on that applies, or -1
  // when none does. Safe to call from several threads at once: match only
  // reads the blocks.
  int classify(const char *name, const unsigned char *sample, int32_t length, std::size_t from = 0) const;

  // One entry's test, telling the name test from the magic test: the module
  // is asked with a count of 1 (name only), then of 3.
  Verdict test(std::size_t index, const char *name, const unsigned char *sample, int32_t length) const;

  bool built(std::size_t index) const { return blocks_[index] != nullptr; }
  // The indexes of the entries the module refused to build, in order.
  const std::vector<std::size_t> &refused() const { return refused_; }
  // What the module wrote to the standard error stream while refusing the
  // entry at index (empty for a built entry, or when nothing could be
  // captured). The engine keeps these messages off the real stream.
  const std::string &refusal_message(std::size_t index) const { return messages_[index]; }
  // An entry with no recognition attribute at all: it matches every file.
  bool catch_all(std::size_t index) const { return catch_all_[index]; }
  const Database &database() const { return db_; }

  // Builds one entry and returns what the module wrote to the standard error
  // stream meanwhile; refused tells whether build failed.
  static std::string build_captured(const Module &module, Database &db, std::size_t index, bool &refused);

 private:
  const Module &module_;
  Database &db_;
  match_fn match_;
  std::vector<void *> blocks_;  // null for a refused entry
  std::vector<bool> catch_all_;
  std::vector<std::size_t> refused_;
  std::vector<std::string> messages_;  // by entry index
};

}  // namespace host
