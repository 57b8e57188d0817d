// A file's description once the walk has named it: the naming entry's kind
// with its values, then the additions that apply along its path. Values
// are read only here, after the module has said the entry applies.
#include <algorithm>

#include "engine/engine.h"

namespace host {
namespace {

// What a description with additions takes, most of the time.
constexpr std::size_t description_room = 128;

}  // namespace

std::string Engine::describe(std::size_t index, const char *name, const SampleContent &content,
                             const ByteSource &source, std::vector<DescriptionPart> *parts) const {
  const auto &entries = db_.entries();
  const auto text_of = [&](const DatabaseEntry &entry) {
    return entry.description->has_text() ? content.text().description() : std::string();
  };
  // The additions below the entry and its ancestors, tried in database
  // order; one that applies brings its own additions in.
  // Kept from file to file of a thread: most files have a few to try.
  thread_local std::vector<std::size_t> pending;
  pending.assign(path_additions_[index].begin(), path_additions_[index].end());
  std::string out;
  // Room for what the additions bring, at once rather than as each comes.
  if (!pending.empty()) out.reserve(description_room);
  {
    const DatabaseEntry &entry = entries[index];
    std::vector<ShownValue> *values = nullptr;
    if (parts != nullptr) {
      parts->push_back(DescriptionPart{.index = index, .verdict = Verdict::applies, .text = {}, .values = {}});
      values = &parts->back().values;
    }
    // A kind whose first part cannot be read names the file by the entry's name.
    if (!entry.description->render(source, text_of(entry), out, values)) out = entry.name;
    if (parts != nullptr) parts->back().text = out;
  }
  if (pending.empty()) return out;
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const std::size_t a = pending[next];
    // Asked once with the whole test; --explain asks twice, to say which test failed.
    // An addition without tests of its own applies whenever it is tried;
    // one whose magic cannot find its first byte is not asked.
    const AdditionTest &tests = addition_tests_[a];
    const bool ruled_out = tests.keyed && (static_cast<std::int64_t>(tests.offset) >= content.length() ||
                                           !tests.first.test(content.bytes()[tests.offset]));
    Verdict verdict = Verdict::magic_failed;
    if (parts != nullptr) verdict = test(a, name, content, nullptr);
    else if (tests.always || (!ruled_out && applies_to(a, name, content))) verdict = Verdict::applies;
    if (parts != nullptr) parts->push_back(DescriptionPart{.index = a, .verdict = verdict, .text = {}, .values = {}});
    if (verdict != Verdict::applies) continue;
    const DatabaseEntry &addition = entries[a];
    const std::size_t before = out.size();
    addition.description->render(source, text_of(addition), out,
                                 parts != nullptr ? &parts->back().values : nullptr);
    if (parts != nullptr) parts->back().text = out.substr(before);
    // Its own additions come after it, and before later entries' ones.
    if (!additions_[a].empty()) {
      pending.insert(pending.end(), additions_[a].begin(), additions_[a].end());
      std::sort(pending.begin() + static_cast<std::ptrdiff_t>(next) + 1, pending.end());
    }
  }
  return out;
}

}  // namespace host
