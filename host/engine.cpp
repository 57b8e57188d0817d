#include "host/engine.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace {

// True when the entry has none of the recognition attributes: it then
// matches every file, whatever else it carries.
bool recognises_everything(const Namespace &space, const Entry &entry) {
  for (const auto &name : files_attributes())
    if (space.attribute(entry, space.attribute_id(name)) != nullptr) return false;
  return true;
}

}  // namespace

Engine::Engine(const Module &module, Database &db)
    : module_(module), db_(db), match_(module.match()) {
  const auto &entries = db.entries();
  // Reserved up front, so that push_back below cannot throw and lose a block.
  blocks_.reserve(entries.size());
  catch_all_.reserve(entries.size());
  try {
    for (const auto &entry : entries) {
      void *block = nullptr;
      int32_t length = 0;
      if (module_.build()(&db_.space(), entry.entry, &block, &length) != 0) {
        block = nullptr;
        refused_.push_back(blocks_.size());
      }
      blocks_.push_back(block);
      catch_all_.push_back(recognises_everything(db_.space(), *entry.entry));
    }
  } catch (...) {
    // No destructor runs for a half-made engine: release what was built.
    for (void *block : blocks_) std::free(block);
    throw;
  }
}

Engine::~Engine() {
  for (void *block : blocks_) std::free(block);
}

int Engine::classify(const char *name, const unsigned char *sample, int32_t length) const {
  void *argv[3] = {const_cast<char *>(name), const_cast<unsigned char *>(sample),
                   reinterpret_cast<void *>(static_cast<intptr_t>(length))};
  const std::size_t count = blocks_.size();
  for (std::size_t i = 0; i < count; ++i) {
    void *block = blocks_[i];
    if (block == nullptr) continue;
    void *slot = nullptr;
    if (match_(3, argv, nullptr, block, block, &slot) == 0 && slot == block) return static_cast<int>(i);
  }
  return -1;
}

Verdict Engine::test(std::size_t index, const char *name, const unsigned char *sample, int32_t length) const {
  void *block = blocks_[index];
  if (block == nullptr) return Verdict::not_built;
  void *argv[3] = {const_cast<char *>(name), const_cast<unsigned char *>(sample),
                   reinterpret_cast<void *>(static_cast<intptr_t>(length))};
  void *slot = nullptr;
  if (match_(1, argv, nullptr, block, block, &slot) != 0) return Verdict::name_failed;
  slot = nullptr;
  if (match_(3, argv, nullptr, block, block, &slot) != 0) return Verdict::magic_failed;
  return Verdict::applies;
}

std::string Engine::build_captured(const Module &module, Database &db, std::size_t index, bool &refused) {
  // The module's only message goes to file descriptor 2: point it at a
  // temporary file for the length of the call.
  std::fflush(stderr);
  FILE *capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  if (capture != nullptr && saved >= 0) dup2(fileno(capture), STDERR_FILENO);
  void *block = nullptr;
  int32_t length = 0;
  refused = module.build()(&db.space(), db.entries()[index].entry, &block, &length) != 0;
  std::free(refused ? nullptr : block);
  std::fflush(stderr);
  std::string text;
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (capture != nullptr) {
    std::rewind(capture);
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0) text.append(buffer, got);
    std::fclose(capture);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace host
