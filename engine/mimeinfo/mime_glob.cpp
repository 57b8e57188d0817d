#include "engine/mimeinfo/mime_glob.h"

#include <cstdio>
#include <string>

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

// The module's sets, read member by member for the byte tested: an ordinary
// member is the lower bound of a '-' after it, which then takes the next
// byte as its upper bound (even a ']' or a '-') when the tested byte is at
// least that bound, and otherwise lets that byte be read as the next member.
// So a run of bytes lo..hi is spelt 'lo-hi', and:
//   - neither ']' nor '-' can be an ordinary member (']' closes the set, '-'
//     is a range), so neither can start a run;
//   - a '-' as upper bound is harmless: below lo it is read again as a range
//     that is not taken either, and the next member follows;
//   - a ']' as upper bound closes the set for every byte below lo, which is
//     right only when nothing below lo is a member: the run must come first.
// '!' and '^' are plain members. '*', '?', '[' and '{' are spelt as
// one-member sets outside.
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
  std::string out = "[";
  bool first_run = true;
  for (std::size_t b = 1; b < byte_count;) {
    if (!set.test(b)) {
      ++b;
      continue;
    }
    std::size_t end = b;
    while (end + 1 < byte_count && set.test(end + 1)) ++end;
    if (b == ']' || b == '-') {
      refusal = std::string("a bracket set holding '") + static_cast<char>(b) + "' but not '" +
                static_cast<char>(b - 1) + "': the module's sets hold '" + static_cast<char>(b) +
                "' only inside a range";
      return {};
    }
    if (end == ']' && !first_run) {
      refusal = "a bracket set holding ']' and '\\' but not '^', and bytes below them: the module's sets hold ']' "
                "only inside a range, which then must come first";
      return {};
    }
    out += static_cast<char>(b);
    if (end >= b + 2 || (end == b + 1 && (end == ']' || end == '-'))) {
      out += '-';
      out += static_cast<char>(end);
    } else if (end == b + 1) {
      out += static_cast<char>(end);
    }
    first_run = false;
    b = end + 1;
  }
  out += ']';
  return out;
}

bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }
bool is_upper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool is_graph(unsigned c) { return c >= 0x21 && c <= 0x7e; }

// The character classes of the C locale, by name; false for a name it does
// not have. Written out rather than asked of <cctype>, whose answers follow
// the program's locale.
bool class_bytes(std::string_view name, std::bitset<byte_count> &out) {
  struct Class {
    std::string_view name;
    bool (*test)(unsigned);
  };
  static constexpr Class classes[] = {
      {"alnum", [](unsigned c) { return is_digit(c) || is_upper(c) || is_lower(c); }},
      {"alpha", [](unsigned c) { return is_upper(c) || is_lower(c); }},
      {"blank", [](unsigned c) { return c == ' ' || c == '\t'; }},
      {"cntrl", [](unsigned c) { return c < 0x20 || c == 0x7f; }},
      {"digit", is_digit},
      {"graph", is_graph},
      {"lower", is_lower},
      {"print", [](unsigned c) { return c == ' ' || is_graph(c); }},
      {"punct", [](unsigned c) { return is_graph(c) && !is_digit(c) && !is_upper(c) && !is_lower(c); }},
      {"space", [](unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
      {"upper", is_upper},
      {"xdigit", [](unsigned c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }},
  };
  for (const Class &cls : classes) {
    if (cls.name != name) continue;
    for (unsigned c = 0; c < byte_count; ++c)
      if (cls.test(c)) out.set(c);
    return true;
  }
  return false;
}

// What reading a bracket set of fnmatch gave.
struct SetRead {
  std::size_t end = 0;  // the index after its ']'; 0 when it is not closed
  bool negated = false;
  std::string refusal;  // a part the module cannot spell, or that fnmatch reads oddly
};

// A bracket set of fnmatch at text[at] == '['. An unclosed one is a plain
// '[' to fnmatch, unless it holds a bracket expression's own '[:', '[=' or
// '[.', or ends inside a range or escape: fnmatch then matches nothing, so
// the pattern is refused.
SetRead read_set(std::string_view text, std::size_t at, bool case_sensitive, GlobToken &token) {
  SetRead read;
  const auto refuse = [&read](std::string why) {
    if (read.refusal.empty()) read.refusal = std::move(why);
  };
  std::size_t i = at + 1;
  read.negated = i < text.size() && (text[i] == '!' || text[i] == '^');
  if (read.negated) ++i;
  bool first = true;
  bool odd_if_unclosed = false;
  const auto opens_expression = [&text](std::size_t k) {
    return text[k] == '[' && k + 1 < text.size() && (text[k + 1] == ':' || text[k + 1] == '=' || text[k + 1] == '.');
  };
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == ']' && !first) {
      read.end = i + 1;
      return read;
    }
    first = false;
    if (opens_expression(i)) {
      odd_if_unclosed = true;
      const char kind = text[i + 1];
      const std::size_t close = text.find(std::string{kind, ']'}, i + 2);
      if (close == std::string_view::npos) {
        refuse(std::string("a '[") + kind + "' that no '" + kind + "]' closes");
        i += 2;
        continue;
      }
      const std::string name(text.substr(i + 2, close - (i + 2)));
      const std::string written = std::string("'[") + kind + name + kind + "]'";
      if (kind == '=') {
        refuse("an equivalence class (" + written + "), which the module's byte sets do not have");
      } else if (kind == '.') {
        refuse("a collating symbol (" + written + "), which the module's byte sets do not have");
      } else {
        std::bitset<byte_count> members;
        if (!class_bytes(name, members))
          refuse("an unknown character class (" + written + ")");
        for (unsigned b = 0; b < byte_count; ++b)
          if (members.test(b)) add_byte(token.bytes, static_cast<unsigned char>(b), case_sensitive);
      }
      i = close + 2;
      // 'a-' after a class or an expression as a range's end: POSIX leaves
      // both undefined, and implementations differ.
      if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']')
        refuse("a range next to " + written + ", which POSIX leaves undefined");
      continue;
    }
    if (c == '\\' && i + 1 == text.size()) odd_if_unclosed = true;  // fnmatch then matches nothing
    if (c == '\\' && i + 1 < text.size()) c = static_cast<unsigned char>(text[++i]);
    ++i;
    if (i < text.size() && text[i] == '-' && (i + 1 == text.size() || text[i + 1] != ']')) {
      if (i + 1 == text.size()) {
        odd_if_unclosed = true;
        break;
      }
      if (opens_expression(i + 1)) {
        refuse("a range that ends in a '[" + std::string(1, text[i + 2]) + "' expression, which POSIX leaves undefined");
        i += 1;
        continue;
      }
      auto high = static_cast<unsigned char>(text[i + 1]);
      std::size_t next = i + 2;
      if (high == '\\' && next < text.size()) high = static_cast<unsigned char>(text[next++]);
      for (unsigned b = c; b <= high; ++b) add_byte(token.bytes, static_cast<unsigned char>(b), case_sensitive);
      i = next;
      continue;
    }
    add_byte(token.bytes, c, case_sensitive);
  }
  if (odd_if_unclosed)
    refuse("an unclosed bracket set holding a '[:', '[=' or '[.', or ending in a range or a '\\', which fnmatch "
           "reads as matching nothing");
  else
    read.refusal.clear();
  return read;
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
      const SetRead set = read_set(pattern, i, case_sensitive, token);
      if (!set.refusal.empty()) {
        out.refusal = set.refusal;
        return out;
      }
      if (set.end == 0) {
        token.bytes.reset();
        add_byte(token.bytes, c, case_sensitive);
        ++i;
      } else {
        if (set.negated) {
          out.refusal = "a negated bracket set ('[!...]'): the module's sets have no negation";
          return out;
        }
        token.bytes &= any_byte();
        i = set.end;
      }
    } else if (c == '\\' && i + 1 == pattern.size()) {
      out.refusal = "a '\\' that ends the pattern, which fnmatch reads as matching nothing";
      return out;
    } else if (c == '\\') {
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
  // The lowest byte it allows, then the next (std::bitset has no portable
  // search; count is at most 2 here, so the walk is one pass at most).
  std::size_t at = 0;
  while (!token.bytes.test(at)) ++at;
  const auto first = static_cast<unsigned char>(at);
  if (count == 1) return is_letter(first) ? (first | 0x20) : first;
  // Two bytes: one letter in both cases.
  for (++at; !token.bytes.test(at);) ++at;
  const auto second = static_cast<unsigned char>(at);
  return is_letter(first) && second == other_case(first) ? (first | 0x20) : -1;
}

}  // namespace

void GlobTailIndex::add(const GlobPattern &pattern, std::size_t id) {
  std::size_t node = 0;
  for (std::size_t t = pattern.tokens.size(); t-- > 0;) {
    const int key = tail_key(pattern.tokens[t]);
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
