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

// Points file descriptor 2, where the module writes its one message, at a
// temporary file for as long as the capture lives. Without a temporary file
// nothing is captured and the messages reach the real stream.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0 && dup2(fileno(file_), STDERR_FILENO) >= 0) {
      active_ = true;
    } else if (saved_ >= 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~StderrCapture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;

  // How much has been written so far (0 when nothing is captured).
  long offset() const {
    if (!active_) return 0;
    std::fflush(stderr);
    const off_t at = lseek(fileno(file_), 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<long>(at);
  }
  // What was written between two offsets, without the trailing newlines.
  std::string text(long from, long to) const {
    std::string text;
    if (!active_ || to <= from) return text;
    text.resize(static_cast<std::size_t>(to - from));
    const ssize_t got = pread(fileno(file_), text.data(), text.size(), from);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Puts the real stream back; what was captured stays readable.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  bool active() const { return active_; }

 private:
  FILE *file_ = nullptr;
  int saved_ = -1;       // the real standard error while captured
  bool active_ = false;  // fd 2 was pointed at file_
};

}  // namespace

Engine::Engine(const Module &module, Database &db)
    : module_(module), db_(db), match_(module.match()) {
  const auto &entries = db.entries();
  // Reserved up front, so that push_back below cannot throw and lose a block.
  blocks_.reserve(entries.size());
  catch_all_.reserve(entries.size());
  messages_.resize(entries.size());
  try {
    // The module's messages are kept for the caller to report with the
    // entry's name and line, rather than left bare on the real stream.
    StderrCapture capture;
    std::vector<long> ends(entries.size() + 1, 0);
    ends[0] = capture.offset();
    for (const auto &entry : entries) {
      void *block = nullptr;
      int32_t length = 0;
      if (module_.build()(&db_.space(), entry.entry, &block, &length) != 0) {
        block = nullptr;
        refused_.push_back(blocks_.size());
      }
      blocks_.push_back(block);
      catch_all_.push_back(recognises_everything(db_.space(), *entry.entry));
      ends[blocks_.size()] = capture.offset();
    }
    capture.restore();
    if (capture.active()) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string text = capture.text(ends[i], ends[i + 1]);
        // Anything written for an entry that was built is not a refusal: it
        // goes where it was meant to go.
        if (blocks_[i] == nullptr) {
          messages_[i] = std::move(text);
        } else if (!text.empty()) {
          std::fprintf(stderr, "%s\n", text.c_str());
        }
      }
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

int Engine::classify(const char *name, const unsigned char *sample, int32_t length, std::size_t from) const {
  void *argv[3] = {const_cast<char *>(name), const_cast<unsigned char *>(sample),
                   reinterpret_cast<void *>(static_cast<intptr_t>(length))};
  const std::size_t count = blocks_.size();
  for (std::size_t i = from; i < count; ++i) {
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
  StderrCapture capture;
  const long start = capture.offset();
  void *block = nullptr;
  int32_t length = 0;
  refused = module.build()(&db.space(), db.entries()[index].entry, &block, &length) != 0;
  std::free(refused ? nullptr : block);
  const long end = capture.offset();
  capture.restore();
  return capture.text(start, end);
}

}  // namespace host
