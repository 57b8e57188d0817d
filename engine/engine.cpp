#include "engine/engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

namespace host {

namespace {

// The ids of the recognition attributes, looked up once for all entries.
std::vector<int32_t> files_attribute_ids(const Namespace &space) {
  std::vector<int32_t> ids;
  for (const auto &name : files_attributes()) ids.push_back(space.attribute_id(name));
  return ids;
}

// True when the entry has none of the recognition attributes: it then
// matches every file, whatever else it carries.
bool recognises_everything(const Namespace &space, const std::vector<int32_t> &ids, const Entry &entry) {
  for (const int32_t id : ids)
    if (space.attribute(entry, id) != nullptr) return false;
  return true;
}

}  // namespace

Engine::Engine(const Module &module, Database &db, const std::vector<bool> *left_out, Building building)
    : module_(module), db_(db), match_(module.match()), blocks_(db.entries().size()) {
  if (left_out != nullptr) left_out_ = *left_out;
  const auto &entries = db.entries();
  usable_.reserve(entries.size());
  catch_all_.reserve(entries.size());
  // The tree: each entry is linked after the last child seen so far of its
  // parent (or of the roots), which keeps siblings in database order.
  range_.reserve(entries.size());
  content_.reserve(entries.size());
  first_child_.assign(entries.size(), no_parent);
  next_sibling_.assign(entries.size(), no_parent);
  {
    std::vector<std::size_t> last_child(entries.size(), no_parent);
    std::size_t last_root = no_parent;
    additions_.resize(entries.size());
    describes_.assign(entries.size(), false);
    std::vector<bool> path_additions(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::size_t parent = entries[i].parent;
      range_.push_back(entries[i].range);
      content_.push_back(entries[i].content);
      if (entries[i].content != Content::any) uses_content_ = true;
      // Additions take no part in the walk: they are tried once it has
      // named the file.
      if (entries[i].adds) {
        additions_[parent].push_back(i);
        continue;
      }
      path_additions[i] = entries[i].has_additions || (parent != no_parent && path_additions[parent]);
      describes_[i] = (entries[i].description && entries[i].description->has_values()) || path_additions[i];
      std::size_t &previous = parent == no_parent ? last_root : last_child[parent];
      if (previous == no_parent) {
        (parent == no_parent ? first_root_ : first_child_[parent]) = i;
      } else {
        next_sibling_[previous] = i;
      }
      previous = i;
    }
    // By entry that names files: the additions below it and its ancestors,
    // in database order, which describe() tries.
    path_additions_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].adds || !path_additions[i]) continue;
      std::vector<std::size_t> &on_path = path_additions_[i];
      for (std::size_t p = i; p != no_parent; p = entries[p].parent)
        on_path.insert(on_path.end(), additions_[p].begin(), additions_[p].end());
      std::sort(on_path.begin(), on_path.end());
    }
  }
  // Each block is owned from the moment build hands it over, so that a
  // failure further on (the index, a reason's text) leaks nothing.
  // What the database alone decides (the index, and how each entry is
  // built): read with a compiled database, or worked out now.
  index_parts_ = db_.index_parts();
  if (!index_parts_) index_parts_ = make_index_parts(db_);
  Namespace &space = db_.space();
  const std::vector<int32_t> ids = files_attribute_ids(space);
  const FilesIds files_ids(space);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry &entry = *entries[i].entry;
    catch_all_.push_back(recognises_everything(space, ids, entry) ? 1 : 0);
    // An entry left out is not built: it never applies, and the index
    // leaves it out, without counting as refused.
    if (this->left_out(i)) {
      usable_.push_back(0);
      continue;
    }
    Built built;
    const IndexParts::Plan plan = index_parts_->plans[i];
    if (building == Building::at_once || plan == IndexParts::Plan::at_once) {
      built = build_entry(module_, space, entry);
    } else if (plan == IndexParts::Plan::type_refused) {
      built.refusal = type_refusal(space, files_ids, entry);
      // Kept with a compiled database made by another program: the type is
      // read again, and an entry that is not refused after all is built.
      if (!built.refusal) built = build_entry(module_, space, entry);
    }
    usable_.push_back(built.refusal ? 0 : 1);
    if (built.refusal) {
      refused_.push_back(i);
      refusals_.push_back(std::move(*built.refusal));
    }
    blocks_[i].store(built.block.release(), std::memory_order_relaxed);
  }
  build_index();
}

void *Engine::build_late(std::size_t index) const {
  if (usable_[index] == 0) return nullptr;
  const DatabaseEntry &entry = db_.entries()[index];
  Built built = build_entry(module_, db_.space(), *entry.entry);
  if (!built.block) {
    if (built.refusal && built.refusal->out_of_memory) throw std::bad_alloc();
    // Only a module that refuses what this one accepts gets here.
    throw std::runtime_error("entry '" + entry.name + "' refused when first needed: " +
                             (built.refusal ? built.refusal->reason : std::string("build failed")));
  }
  void *expected = nullptr;
  if (blocks_[index].compare_exchange_strong(expected, built.block.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
    return built.block.release();
  return expected;  // another thread's, published first; ours is freed
}

const Refusal *Engine::refusal(std::size_t index) const {
  const auto at = std::lower_bound(refused_.begin(), refused_.end(), index);
  if (at == refused_.end() || *at != index) return nullptr;
  return &refusals_[static_cast<std::size_t>(at - refused_.begin())];
}

void Engine::build_index() {
  const auto &entries = db_.entries();
  range_single_.assign(entries.size(), -1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MagicKey *key = range_[i] != 0 ? index_parts_->key(i) : nullptr;
    if (key != nullptr && key->first.count() == 1) range_single_[i] = static_cast<int>(key->first._Find_first());
  }
  addition_tests_.assign(entries.size(), AdditionTest{});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].adds) continue;
    AdditionTest &t = addition_tests_[i];
    // An addition without tests of its own applies whenever it is tried.
    t.always = catch_all_[i] != 0 && content_[i] == Content::any && usable_[i] != 0;
    const MagicKey *key = range_[i] == 0 ? index_parts_->key(i) : nullptr;
    t.keyed = key != nullptr && key->known;
    if (t.keyed) {
      t.offset = key->offset;
      t.first = key->first;
    }
  }
}

namespace {

// What the engine knows of a ranged test with no key: nothing.
constexpr MagicKey unknown_key{};

// The module's arguments for a name and a sample shifted by some bytes.
struct Arguments {
  void *argv[3];
  Arguments(const char *name, const unsigned char *sample, int32_t length)
      : argv{const_cast<char *>(name), const_cast<unsigned char *>(sample),
             reinterpret_cast<void *>(static_cast<intptr_t>(length))} {}
};

}  // namespace

bool Engine::content_fits(std::size_t index, const SampleContent &content) const {
  switch (content_[index]) {
    case Content::any:
      return true;
    case Content::text:
      return content.text().is_text();
    case Content::binary:
      return content.text().encoding == Encoding::binary;
  }
  return true;
}

// Inline: it runs for every entry tried on every file, and most entries
// have no range.
inline bool Engine::passes(std::size_t index, void **argv, const SampleContent &content, int32_t *shift) const {
  if (range_[index] != 0) return passes_ranged(index, argv, content, shift);
  void *block = this->block(index);
  void *slot = nullptr;
  return match_(3, argv, nullptr, block, block, &slot) == 0 && slot == block;
}

bool Engine::passes_ranged(std::size_t index, void **argv, const SampleContent &content, int32_t *shift) const {
  void *block = this->block(index);
  void *slot = nullptr;
  const int32_t range = range_[index];
  // The name does not move with the sample: asked once, then the magic test
  // at each start while the shifted sample still has bytes to offer.
  if (match_(1, argv, nullptr, block, block, &slot) != 0 || slot != block) return false;
  const int32_t length = content.length();
  const int32_t last = range < length ? range : length;
  // The starts at which the test could pass: where the sample holds a byte
  // its test may begin with (found with memchr when there is one such byte).
  const MagicKey *known = index_parts_->key(index);
  const MagicKey &key = known != nullptr ? *known : unknown_key;
  const unsigned char *bytes = content.bytes();
  const bool keyed = key.known && bytes != nullptr;
  const int single = keyed ? range_single_[index] : -1;
  for (int32_t s = 0; s <= last; ++s) {
    if (keyed) {
      const int64_t at = static_cast<int64_t>(key.offset) + s;
      if (at >= length) break;
      if (single >= 0) {
        const auto span = static_cast<std::size_t>(std::min<int64_t>(length, key.offset + static_cast<int64_t>(last) + 1) - at);
        const void *found = std::memchr(bytes + at, single, span);
        if (found == nullptr) break;
        s = static_cast<int32_t>(static_cast<const unsigned char *>(found) - bytes - key.offset);
        // The rest of a string's first bytes, before the module is asked.
        const int64_t from = static_cast<int64_t>(key.offset) + s;
        if (key.prefix_length > 1 &&
            (from + key.prefix_length > length || std::memcmp(bytes + from, key.prefix, key.prefix_length) != 0))
          continue;
      } else if (!key.first.test(bytes[at])) {
        continue;
      }
    }
    Arguments shifted(static_cast<const char *>(argv[0]), content.bytes() == nullptr ? nullptr : content.bytes() + s,
                      length - s);
    slot = nullptr;
    if (match_(3, shifted.argv, nullptr, block, block, &slot) == 0 && slot == block) {
      if (shift != nullptr) *shift = s;
      return true;
    }
  }
  return false;
}

// Inline: it runs for every entry tried on every file.
inline bool Engine::applies(std::size_t index, void **argv, const SampleContent &content) const {
  return usable_[index] != 0 && passes(index, argv, content, nullptr) && content_fits(index, content);
}

// Depth first, siblings in database order, without recursion (a database may
// nest entries as deep as it likes): an entry that applies sends the walk to
// its first child; an entry that fails, or a gate whose children all failed,
// to its next sibling; a parent whose children all failed names the file
// unless it is a gate, in which case the walk goes on after it. A walk that
// goes on past an entry that names the file treats that entry's ancestors
// as parents with a child that applied: they name nothing. They are always
// the entries on the path above some depth, so one number keeps them.
template <class Test, class Observe, class Named>
int Engine::walk(const Test &test, const Observe &observe, const Named &named) const {
  const auto &entries = db_.entries();
  int marked = 0;  // the entries on the path above this depth have a descendant that named the file
  std::size_t i = first_root_;
  while (i != no_parent) {
    if (test(i)) {
      if (first_child_[i] != no_parent) {
        i = first_child_[i];
        continue;
      }
      if (!entries[i].gate) {
        if (named(i)) return static_cast<int>(i);
        marked = entries[i].depth;
      }
    }
    while (next_sibling_[i] == no_parent) {
      const std::size_t parent = entries[i].parent;
      if (parent == no_parent) return -1;
      observe(parent);
      const int depth = entries[parent].depth;
      if (!entries[parent].gate && depth >= marked) {
        if (named(parent)) return static_cast<int>(parent);
        marked = depth;
      }
      i = parent;
    }
    i = next_sibling_[i];
    marked = std::min(marked, entries[i].depth);
  }
  return -1;
}

bool Engine::applies_to(std::size_t index, const char *name, const SampleContent &content) const {
  Arguments arguments(name, content.bytes(), content.length());
  return applies(index, arguments.argv, content);
}

int Engine::classify(const char *name, const unsigned char *sample, int32_t length) const {
  const SampleContent content(sample, length);
  return classify(name, content);
}

int Engine::classify(const char *name, const SampleContent &content) const {
  // The walk of walk(), visiting only the candidates the index gives for each
  // group of siblings: every entry left out is one whose test would fail,
  // which the walk treats exactly as a test that failed.
  Arguments arguments(name, content.bytes(), content.length());
  const auto &entries = db_.entries();
  // The candidates' bitmaps live on the stack for any database of up to a few
  // ten thousand entries in large groups; a larger one takes them from the heap.
  constexpr std::size_t stack_words = 512;
  std::uint64_t on_stack[stack_words];
  std::vector<std::uint64_t> on_heap;
  EngineIndex::Scratch scratch;
  if (index_parts_->index.scratch_words() <= stack_words) {
    scratch.words = on_stack;
  } else {
    on_heap.resize(index_parts_->index.scratch_words());
    scratch.words = on_heap.data();
  }
  const char *slash = std::strrchr(name, '/');
  scratch.base = slash == nullptr ? std::string_view(name) : std::string_view(slash + 1);
  scratch.sample = content.bytes();
  scratch.length = content.length();
  // An entry with no recognition attribute leaves the module nothing to
  // judge (it matches every file, as an addition without tests applies
  // whenever it is tried): it is built as any other, and only its content
  // is tested. The walk of classify_every_entry still asks the module, and
  // must agree.
  const auto test = [&](std::size_t i) {
    return usable_[i] != 0 && (catch_all_[i] != 0 ? block(i) != nullptr : passes(i, arguments.argv, content, nullptr)) &&
           content_fits(i, content);
  };
  std::size_t i = index_parts_->index.first(index_parts_->index.roots(), scratch);
  while (i != EngineIndex::no_entry) {
    if (test(i)) {
      if (first_child_[i] == no_parent) {
        if (!entries[i].gate) return static_cast<int>(i);
      } else {
        const std::size_t child = index_parts_->index.first(index_parts_->index.group_of_children(i), scratch);
        if (child != EngineIndex::no_entry) {
          i = child;
          continue;
        }
        // No child can apply: as if each had been tried and failed.
        if (!entries[i].gate) return static_cast<int>(i);
      }
    }
    for (;;) {
      const std::size_t next = index_parts_->index.next(i, scratch);
      if (next != EngineIndex::no_entry) {
        i = next;
        break;
      }
      const std::size_t parent = entries[i].parent;
      if (parent == no_parent) return -1;
      if (!entries[parent].gate) return static_cast<int>(parent);
      i = parent;
    }
  }
  return -1;
}

int Engine::classify_every_entry(const char *name, const SampleContent &content) const {
  Arguments arguments(name, content.bytes(), content.length());
  return walk([&](std::size_t i) { return applies(i, arguments.argv, content); }, [](std::size_t) {},
              [](std::size_t) { return true; });
}

void Engine::every_kind(const char *name, const SampleContent &content, std::vector<int> &found) const {
  Arguments arguments(name, content.bytes(), content.length());
  walk([&](std::size_t i) { return applies(i, arguments.argv, content); }, [](std::size_t) {},
       [&](std::size_t i) {
         found.push_back(static_cast<int>(i));
         return false;
       });
}

int Engine::trace(const char *name, const SampleContent &content, std::vector<Step> &steps) const {
  return walk(
      [&](std::size_t i) {
        Step step;
        step.index = i;
        step.verdict = test(i, name, content, &step.shift);
        steps.push_back(step);
        return step.verdict == Verdict::applies;
      },
      [&](std::size_t parent) {
        Step step;
        step.what = Step::What::children_failed;
        step.index = parent;
        steps.push_back(step);
      },
      [](std::size_t) { return true; });
}

Verdict Engine::test(std::size_t index, const char *name, const unsigned char *sample, int32_t length) const {
  const SampleContent content(sample, length);
  return test(index, name, content, nullptr);
}

Verdict Engine::test(std::size_t index, const char *name, const SampleContent &content, int32_t *shift) const {
  if (this->left_out(index)) return Verdict::left_out;
  if (usable_[index] == 0) return Verdict::not_built;
  void *block = this->block(index);
  Arguments arguments(name, content.bytes(), content.length());
  void *slot = nullptr;
  if (match_(1, arguments.argv, nullptr, block, block, &slot) != 0) return Verdict::name_failed;
  int32_t at = 0;
  if (!passes(index, arguments.argv, content, &at)) return Verdict::magic_failed;
  if (!content_fits(index, content)) return Verdict::content_failed;
  if (shift != nullptr) *shift = at;
  return Verdict::applies;
}

}  // namespace host
