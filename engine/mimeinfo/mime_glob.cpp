#include "engine/mimeinfo/mime_glob.h"

#include <cstdio>

namespace host {
namespace {

constexpr std::size_t byte_count = 256;

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unsigned char other_case(unsigned char c) { return static_cast<unsigned char>(c ^ 0x20U); }

// Every byte a base name can hold: neither the terminator nor '/'.
std::bitset<byte_count> any_byte() {
  std::bitset<byte_count> all;
  all.set();
  all.reset(0);
  all.reset('/');
  return all;
}

void add_byte(std::bitset<byte_count> &set, unsigned char c, bool case_sensitive) {
  set.set(c);
  if (!case_sensitive && is_letter(c)) set.set(other_case(c));
}

// The module's sets: members are bytes, 'a-z' a range; ']' closes the set
// wherever it stands unless a range takes it, and '-' is never a member of
// its own, so a set holding either has no exact spelling. '!' and '^' are
// plain members. '*', '?', '[' and '{' are spelt as one-member sets outside.
std::string spell(const std::bitset<byte_count> &set, std::string &refusal) {
  if (set == any_byte()) return "?";
  const std::size_t count = set.count();
  if (count == 0) {
    refusal = "a bracket set that no byte matches";
    return {};
  }
  if (count == 1) {
    unsigned char only = 0;
    for (std::size_t b = 1; b < byte_count; ++b)
      if (set.test(b)) only = static_cast<unsigned char>(b);
    switch (only) {
      case '*':
      case '?':
      case '[':
      case '{':
        return std::string("[") + static_cast<char>(only) + "]";
      default:
        return std::string(1, static_cast<char>(only));
    }
  }
  if (set.test(']') || set.test('-')) {
    refusal = std::string("a bracket set holding '") + (set.test(']') ? ']' : '-') +
              "', which the module's sets cannot hold as a member";
    return {};
  }
  std::string out = "[";
  for (std::size_t b = 1; b < byte_count;) {
    if (!set.test(b)) {
      ++b;
      continue;
    }
    std::size_t end = b;
    while (end + 1 < byte_count && set.test(end + 1)) ++end;
    out += static_cast<char>(b);
    if (end >= b + 2) {
      out += '-';
      out += static_cast<char>(end);
    } else if (end == b + 1) {
      out += static_cast<char>(end);
    }
    b = end + 1;
  }
  out += ']';
  return out;
}

// A bracket set of fnmatch at text[at] == '['; returns the index after its
// ']', or 0 when the set is not closed (then '[' is a plain byte).
std::size_t read_set(std::string_view text, std::size_t at, bool case_sensitive, GlobToken &token, bool &negated) {
  std::size_t i = at + 1;
  negated = i < text.size() && (text[i] == '!' || text[i] == '^');
  if (negated) ++i;
  bool first = true;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == ']' && !first) return i + 1;
    first = false;
    if (c == '\\' && i + 1 < text.size()) c = static_cast<unsigned char>(text[++i]);
    ++i;
    if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
      auto high = static_cast<unsigned char>(text[i + 1]);
      std::size_t next = i + 2;
      if (high == '\\' && next < text.size()) high = static_cast<unsigned char>(text[next++]);
      for (unsigned b = c; b <= high; ++b) add_byte(token.bytes, static_cast<unsigned char>(b), case_sensitive);
      i = next;
      continue;
    }
    add_byte(token.bytes, c, case_sensitive);
  }
  return 0;
}

}  // namespace

GlobPattern convert_glob(std::string_view pattern, bool case_sensitive) {
  GlobPattern out;
  if (pattern.empty()) {
    out.refusal = "an empty pattern";
    return out;
  }
  for (std::size_t i = 0; i < pattern.size();) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    GlobToken token;
    if (c == '*') {
      ++i;
      // '**' is '*': the module's '*' never takes the empty rest at a name's
      // end, which a second star would need.
      if (!out.tokens.empty() && out.tokens.back().star) continue;
      token.star = true;
      out.tokens.push_back(token);
      continue;
    }
    if (c == '?') {
      token.bytes = any_byte();
      ++i;
    } else if (c == '[') {
      bool negated = false;
      const std::size_t end = read_set(pattern, i, case_sensitive, token, negated);
      if (end == 0) {
        token.bytes.reset();
        add_byte(token.bytes, c, case_sensitive);
        ++i;
      } else {
        if (negated) {
          out.refusal = "a negated bracket set ('[!...]'): the module's sets have no negation";
          return out;
        }
        token.bytes &= any_byte();
        i = end;
      }
    } else if (c == '\\' && i + 1 < pattern.size()) {
      add_byte(token.bytes, static_cast<unsigned char>(pattern[i + 1]), case_sensitive);
      i += 2;
    } else {
      if (c == '/') {
        out.refusal = "a '/' in a pattern for base names";
        return out;
      }
      add_byte(token.bytes, c, case_sensitive);
      ++i;
    }
    out.tokens.push_back(token);
  }
  for (const GlobToken &token : out.tokens) {
    if (token.star) {
      out.module_text += '*';
      continue;
    }
    out.module_text += spell(token.bytes, out.refusal);
    if (!out.refusal.empty()) {
      out.module_text.clear();
      return out;
    }
  }
  return out;
}

bool globs_intersect(const GlobPattern &a, const GlobPattern &b) {
  const std::size_t n = a.tokens.size(), m = b.tokens.size();
  // Quick answers from the fixed ends: most patterns are '*.ext', and a
  // name matching both ends with bytes that both ends allow.
  for (std::size_t k = 0; k < n && k < m; ++k) {
    const GlobToken &x = a.tokens[n - 1 - k], &y = b.tokens[m - 1 - k];
    if (x.star || y.star) break;
    if ((x.bytes & y.bytes).none()) return false;
  }
  for (std::size_t k = 0; k < n && k < m; ++k) {
    const GlobToken &x = a.tokens[k], &y = b.tokens[k];
    if (x.star || y.star) break;
    if ((x.bytes & y.bytes).none()) return false;
  }
  // The product of the two patterns' automata: a state is a position in
  // each; a star may be left without consuming.
  const std::size_t width = m + 1;
  std::vector<char> seen((n + 1) * width, 0);
  std::vector<std::pair<std::size_t, std::size_t>> pending;
  const auto reach = [&](std::size_t i, std::size_t j) {
    if (!seen[i * width + j]) {
      seen[i * width + j] = 1;
      pending.emplace_back(i, j);
    }
  };
  reach(0, 0);
  const std::bitset<byte_count> all = any_byte();
  while (!pending.empty()) {
    const auto [i, j] = pending.back();
    pending.pop_back();
    if (i == n && j == m) return true;
    // A star matches nothing as well.
    if (i < n && a.tokens[i].star) reach(i + 1, j);
    if (j < m && b.tokens[j].star) reach(i, j + 1);
    if (i == n || j == m) continue;
    const GlobToken &ta = a.tokens[i], &tb = b.tokens[j];
    std::bitset<byte_count> both = all;
    if (!ta.star) both &= ta.bytes;
    if (!tb.star) both &= tb.bytes;
    if (both.none()) continue;
    reach(ta.star ? i : i + 1, tb.star ? j : j + 1);
  }
  return false;
}

namespace {

// The one byte, case folded, that a token allows (a letter in either case
// is one); -1 for a star or a token that allows several.
int tail_key(const GlobToken &token) {
  if (token.star) return -1;
  const std::size_t count = token.bytes.count();
  if (count == 0 || count > 2) return -1;
  const auto first = static_cast<unsigned char>(token.bytes._Find_first());
  if (count == 1) return is_letter(first) ? (first | 0x20) : first;
  // Two bytes: one letter in both cases.
  const auto second = static_cast<unsigned char>(token.bytes._Find_next(first));
  return is_letter(first) && second == other_case(first) ? (first | 0x20) : -1;
}

}  // namespace

void GlobTailIndex::add(const GlobPattern &pattern, std::size_t id) {
  std::size_t node = 0;
  for (auto token = pattern.tokens.rbegin(); token != pattern.tokens.rend(); ++token) {
    const int key = tail_key(*token);
    if (key < 0) break;
    const auto found = nodes_[node].next.find(static_cast<unsigned char>(key));
    if (found != nodes_[node].next.end()) {
      node = found->second;
      continue;
    }
    nodes_[node].next.emplace(static_cast<unsigned char>(key), nodes_.size());
    node = nodes_.size();
    nodes_.emplace_back();
  }
  nodes_[node].here.push_back(id);
}

void GlobTailIndex::candidates(const GlobPattern &pattern, std::vector<std::size_t> &out) const {
  std::size_t node = 0;
  for (auto token = pattern.tokens.rbegin();; ++token) {
    const Node &at = nodes_[node];
    out.insert(out.end(), at.here.begin(), at.here.end());
    const int key = token == pattern.tokens.rend() ? -1 : tail_key(*token);
    if (key < 0) {
      // The tail ends here or allows several letters: every tail below may
      // go on to share a name.
      std::vector<std::size_t> pending;
      for (const auto &[byte, child] : at.next) pending.push_back(child);
      while (!pending.empty()) {
        const Node &below = nodes_[pending.back()];
        pending.pop_back();
        out.insert(out.end(), below.here.begin(), below.here.end());
        for (const auto &[byte, child] : below.next) pending.push_back(child);
      }
      return;
    }
    const auto found = at.next.find(static_cast<unsigned char>(key));
    if (found == at.next.end()) return;
    node = found->second;
  }
}

}  // namespace host
