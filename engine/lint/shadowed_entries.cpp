#include "engine/lint/shadowed_entries.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace host {
namespace {

// The bytes a magic test takes exactly, when it is one: a string, or a
// number compared for equality without a mask that fits its width (read
// most significant byte first, as the module reads it).
std::optional<std::string> exact_bytes(const EntryTests &t) {
  using Magic = EntryTests::Magic;
  if (t.magic == Magic::string) return t.text;
  if (t.mask != 0 || t.op != 0) return std::nullopt;
  const int width = t.magic == Magic::byte ? 1 : t.magic == Magic::shorts ? 2 : t.magic == Magic::longs ? 4 : 0;
  if (width == 0 || (width < 4 && t.value >> (8 * width) != 0)) return std::nullopt;
  std::string out;
  for (int k = width - 1; k >= 0; --k) out += static_cast<char>((t.value >> (8 * k)) & 0xffU);
  return out;
}

// How the earlier entry's magic test passes every sample the later one's
// does; empty when that is not plain.
std::string magic_covered(const EntryTests &earlier, int32_t earlier_range, const EntryTests &later,
                          int32_t later_range) {
  using Magic = EntryTests::Magic;
  if (earlier.magic == Magic::none) return "no magic test";
  // A test before the sample never applies, and so takes nothing.
  if (earlier.offset < 0) return {};
  if (later.magic == Magic::none || earlier_range < later_range || earlier.offset != later.offset) return {};
  if (earlier.magic == later.magic && earlier.magic != Magic::string && earlier.mask == later.mask &&
      earlier.op == later.op && earlier.value == later.value)
    return "the same magic test";
  const std::optional<std::string> mine = exact_bytes(earlier), theirs = exact_bytes(later);
  if (!mine || !theirs || !std::string_view(*theirs).starts_with(*mine)) return {};
  if (*mine == *theirs) return "the same magic bytes at offset " + std::to_string(earlier.offset);
  return "magic bytes at offset " + std::to_string(earlier.offset) + " that begin its own";
}

std::string name_covered(const EntryTests &earlier, const EntryTests &later) {
  if (!earlier.pattern) return "no name test";
  if (*earlier.pattern == "*") return "the pattern '*', which every name matches";
  if (later.pattern && *later.pattern == *earlier.pattern) return "the same pattern '" + *earlier.pattern + "'";
  return {};
}

bool content_covered(const DatabaseEntry &earlier, const DatabaseEntry &later) {
  return earlier.effective_content == Content::any || earlier.effective_content == later.effective_content;
}

}  // namespace

std::vector<Shadowed> find_shadowed(const Database &db, const std::vector<EntryTests> &tests,
                                    const std::vector<bool> &never_applies) {
  const auto &entries = db.entries();
  // Siblings, in order, by the entry they refine.
  std::map<std::size_t, std::vector<std::size_t>> siblings;
  for (std::size_t i = 0; i < entries.size(); ++i) siblings[entries[i].parent].push_back(i);
  std::vector<Shadowed> out;
  std::vector<std::size_t> candidates;
  for (const auto &[parent, group] : siblings) {
    // The earlier siblings that may take later ones: those whose name test
    // takes every name, and the rest by their pattern.
    std::vector<std::size_t> every_name;
    std::unordered_map<std::string, std::vector<std::size_t>> by_pattern;
    for (const std::size_t later : group) {
      const DatabaseEntry &l = entries[later];
      const EntryTests &lt = tests[later];
      if (l.adds) continue;  // additions do not take part in naming
      if (!never_applies[later] && !lt.refused) {
        candidates.assign(every_name.begin(), every_name.end());
        if (lt.pattern) {
          const auto same = by_pattern.find(*lt.pattern);
          if (same != by_pattern.end()) candidates.insert(candidates.end(), same->second.begin(), same->second.end());
        }
        std::sort(candidates.begin(), candidates.end());
        for (const std::size_t earlier : candidates) {
          const DatabaseEntry &e = entries[earlier];
          if (!content_covered(e, l)) continue;
          const std::string magic = magic_covered(tests[earlier], e.range, lt, l.range);
          if (magic.empty()) continue;
          out.push_back(Shadowed{later, earlier, name_covered(tests[earlier], lt) + " and " + magic});
          break;
        }
      }
      // A gate that applies lets the search go on when its children fail.
      if (l.gate || never_applies[later] || lt.refused) continue;
      if (!lt.pattern || *lt.pattern == "*") every_name.push_back(later);
      else by_pattern[*lt.pattern].push_back(later);
    }
  }
  std::sort(out.begin(), out.end(), [](const Shadowed &a, const Shadowed &b) { return a.entry < b.entry; });
  return out;
}

}  // namespace host
