// The stand-in engine at work: it builds every entry of a database once, keeps
// the match record blocks, and asks the module, entry by entry in database
// order, whether a file belongs to it. Entries form a tree: an entry that
// refines another is tried only on files its parent applies to, and the most
// refined entry that applies names the file. The engine adds two tests of its
// own around the module's: whether the sample is text (for entries that want
// text or binary content), and a magic test tried at every start of a range
// (the module is asked once per start, on the sample shifted by that many
// bytes).
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/database.h"
#include "engine/describe/byte_source.h"
#include "engine/engine_index.h"
#include "engine/entry_build.h"
#include "engine/host/module.h"
#include "engine/text/text.h"

namespace host {

// What happened when a file was tested against one entry.
enum class Verdict { applies, name_failed, magic_failed, content_failed, not_built, left_out };

// One step of a walk through the tree, as --explain shows it: an entry
// tested, or a parent all of whose children failed (then it names the file,
// unless it is a gate).
struct Step {
  enum class What { tested, children_failed } what = What::tested;
  std::size_t index = 0;
  Verdict verdict = Verdict::applies;  // tested
  int32_t shift = 0;                   // tested and applies: the start at which the magic test passed
};

// Where one part of a file's description came from, for --explain: the
// entry that names the file, or an addition tried, with what its values
// came to.
struct DescriptionPart {
  std::size_t index = 0;
  Verdict verdict = Verdict::applies;  // additions: whether it applied
  std::string text;                    // what it gave, when it applied
  std::vector<ShownValue> values;
};

// When the engine builds its entries: all of them before the constructor
// returns, or each one the first time a file reaches it, so that a run that
// looks at a few files builds a few entries. Either way every entry the
// module would refuse is found by the constructor: it reads the type as the
// module does, and builds at once each entry the module could refuse for
// anything else (a pattern of the general form, texts near the block's
// 32-bit length). An entry built later can only fail for memory, which
// classify then throws as std::bad_alloc.
enum class Building { at_once, when_needed };

// The entries' blocks: each slot is set at most once, from null to a block
// that build made, and every block is freed with the table (also when the
// engine's constructor fails part way).
class BlockTable {
 public:
  explicit BlockTable(std::size_t count) : slots_(count) {
    for (auto &slot : slots_) slot.store(nullptr, std::memory_order_relaxed);
  }
  ~BlockTable() {
    for (auto &slot : slots_) std::free(slot.load(std::memory_order_relaxed));
  }
  BlockTable(const BlockTable &) = delete;
  BlockTable &operator=(const BlockTable &) = delete;
  std::atomic<void *> &operator[](std::size_t index) { return slots_[index]; }
  const std::atomic<void *> &operator[](std::size_t index) const { return slots_[index]; }

 private:
  std::vector<std::atomic<void *>> slots_;
};

class Engine {
 public:
  // Builds every entry, now or when first needed (building); entries the
  // module refuses never apply, and each refusal is kept with its reason. The database and the module must
  // outlive the engine. It touches no process-wide state: no descriptor,
  // handler or stream is changed, and the module is never handed an entry
  // whose type it would refuse (it would write its message).
  // Entries marked in left_out (by index; shorter than the database, or
  // null: none) are not built and never apply, without counting as refused:
  // the caller has turned them off.
  Engine(const Module &module, Database &db, const std::vector<bool> *left_out = nullptr,
         Building building = Building::at_once);
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  // The index of the entry that names the file, or -1 when none does.
  // Safe to call from several threads at once: match only reads the blocks,
  // and an entry built when first needed is published once (a thread that
  // loses the race frees its own block).
  int classify(const char *name, const unsigned char *sample, int32_t length) const;
  // The same, with the sample's text class worked out at most once and kept
  // in content for the caller.
  int classify(const char *name, const SampleContent &content) const;
  // The same answer, found by trying every entry the walk reaches, without
  // the index: what the index must always agree with.
  int classify_every_entry(const char *name, const SampleContent &content) const;
  // The same walk, with every step appended to steps (every entry the walk
  // reaches is tried, so that --explain shows why each one failed).
  int trace(const char *name, const SampleContent &content, std::vector<Step> &steps) const;
  // Every entry that names the file, appended to found: classify's answer
  // first, then those the walk meets when it goes on past each one that
  // names the file (the most refined entry that applies in every other
  // branch, in database order). A parent below which an entry named the file
  // names nothing itself, so a kind and the kinds it refines are not both
  // given.
  void every_kind(const char *name, const SampleContent &content, std::vector<int> &found) const;

  // Whether the description of a file entry index names is more than its
  // kind as written: the kind shows values, or additions hang on its path.
  bool describes(std::size_t index) const { return describes_[index]; }
  // The description of a file that entry index names, as the module's
  // answers and the values read from source give it: the kind with its
  // values, then what each addition that applies adds, in database order
  // (an addition hangs below the entry or one of its ancestors, or below an
  // addition that applied). parts, when given, receives where each part
  // came from, and the additions that did not apply.
  std::string describe(std::size_t index, const char *name, const SampleContent &content, const ByteSource &source,
                       std::vector<DescriptionPart> *parts = nullptr) const;

  // Whether one entry's own tests pass (name, magic over its range, content).
  bool applies_to(std::size_t index, const char *name, const SampleContent &content) const;

  // One entry's own tests, telling the name test from the magic test (the
  // module is asked with a count of 1, name only, then of 3) and from the
  // content test; shift receives the start at which a ranged test passed.
  Verdict test(std::size_t index, const char *name, const unsigned char *sample, int32_t length) const;
  Verdict test(std::size_t index, const char *name, const SampleContent &content, int32_t *shift) const;

  // Whether the entry has a block or will have one when first needed: it is
  // neither refused nor left out.
  bool built(std::size_t index) const { return usable_[index] != 0; }
  bool left_out(std::size_t index) const { return index < left_out_.size() && left_out_[index]; }
  // The indexes of the entries the module refused to build, in order.
  const std::vector<std::size_t> &refused() const { return refused_; }
  // Why the entry at index was refused; null for a built entry.
  const Refusal *refusal(std::size_t index) const;
  // An entry with no recognition attribute at all: it matches every file.
  bool catch_all(std::size_t index) const { return catch_all_[index] != 0; }
  // Whether any entry asks for text or binary content: only then does
  // classifying a file ever need its text class.
  bool uses_content() const { return uses_content_; }
  const Database &database() const { return db_; }

 private:
  const Module &module_;
  Database &db_;
  match_fn match_;
  // The walk, with a test for each entry, an observer of each step, and a
  // call for each entry that names the file, which returns whether the walk
  // stops there.
  template <class Test, class Observe, class Named>
  int walk(const Test &test, const Observe &observe, const Named &named) const;
  // The test classify makes of one entry.
  bool applies(std::size_t index, void **argv, const SampleContent &content) const;
  // The module's answer for one entry, over the range of starts.
  bool passes(std::size_t index, void **argv, const SampleContent &content, int32_t *shift) const;
  // The same for an entry with a range.
  bool passes_ranged(std::size_t index, void **argv, const SampleContent &content, int32_t *shift) const;
  bool content_fits(std::size_t index, const SampleContent &content) const;

  // The entry's block, built now when it is not yet.
  void *block(std::size_t index) const {
    void *const made = blocks_[index].load(std::memory_order_acquire);
    return made != nullptr ? made : build_late(index);
  }
  void *build_late(std::size_t index) const;

  // Null for a refused or left-out entry, and for one not built yet; set
  // once, from null to the block, which the engine then owns.
  mutable BlockTable blocks_;
  // By entry, a byte each rather than a bit: the walk reads both for every
  // entry it tries.
  std::vector<std::uint8_t> usable_;  // neither refused nor left out
  std::vector<std::uint8_t> catch_all_;
  // The tree, in database order: an entry's first child and next sibling.
  std::vector<std::size_t> first_child_;
  std::vector<std::size_t> next_sibling_;
  std::size_t first_root_ = no_parent;
  // Copied from the entries, where classifying reads them for every entry tried.
  std::vector<int32_t> range_;
  // By entry: its additions, in database order; whether describe() has
  // more to do than copy its kind.
  std::vector<std::vector<std::size_t>> additions_;
  // By entry: the additions on its path (its own and its ancestors'), in database order.
  std::vector<std::vector<std::size_t>> path_additions_;
  std::vector<bool> describes_;
  std::vector<Content> content_;
  bool uses_content_ = false;
  std::vector<std::size_t> refused_;
  std::vector<Refusal> refusals_;  // by place in refused_
  std::vector<bool> left_out_;
  // Which entries a file could fit; for an entry with a range, the bytes its
  // test may find at each start; for an addition without one, the bytes its
  // magic test may find, which rule it out before the module is asked.
  std::shared_ptr<const IndexParts> index_parts_;
  std::vector<int> range_single_;  // the one byte a ranged test may begin with, or -1
  // What describe asks of an addition before anything else, kept together
  // (by entry; unused for the others): whether it applies whenever it is
  // tried, and the byte its magic test must find, which rules most out.
  struct AdditionTest {
    bool always = false;
    bool keyed = false;
    std::uint32_t offset = 0;
    std::bitset<256> first;
  };
  std::vector<AdditionTest> addition_tests_;
  void build_index();
};

}  // namespace host
