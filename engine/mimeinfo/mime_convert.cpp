#include "engine/mimeinfo/mime_convert.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "engine/mimeinfo/mime_glob.h"
#include "engine/mimeinfo/mime_magic.h"

namespace host {
namespace {

constexpr const char *text_plain = "text/plain";
constexpr const char *octet_stream = "application/octet-stream";

// TOML holds UTF-8 only, and a pattern is written as it is.
bool valid_utf8(const std::string &text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    if (lead < 0x80) more = 0;
    else if ((lead & 0xe0U) == 0xc0) more = 1;
    else if ((lead & 0xf0U) == 0xe0) more = 2;
    else if ((lead & 0xf8U) == 0xf0) more = 3;
    else return false;
    if (i + more >= text.size() && more > 0) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0U) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

struct Glob {
  std::size_t type;
  int weight;
  std::size_t length;  // of the pattern as written: the longest-pattern rule
  GlobPattern pattern;
  std::size_t order;
  std::bitset<256> last;  // what a matching name may end with: most pairs differ there
};

struct Alternative {
  std::size_t type;
  const ConvertedMatch *match;
};

class Converter {
 public:
  explicit Converter(const MimeInfo &info) : info_(info), types_(info.types()) {}

  MimeConversion run() {
    read_rules();
    write_globs();
    write_magic();
    write_fallbacks();
    finish();
    return std::move(out_);
  }

 private:
  const MimeInfo &info_;
  const std::vector<MimeType> &types_;
  MimeConversion out_;
  std::vector<Glob> globs_;
  std::vector<ConvertedMatch> converted_;  // every top-level match that converted, by rule
  std::vector<Alternative> alternatives_;  // in database order
  std::map<std::size_t, std::vector<MimeRefusal>> refused_;
  std::set<std::string, std::less<>> names_;

  std::string kind_of(std::size_t type) const {
    // A kind's braces hold values: a comment's own braces are written doubled.
    return escape_description(types_[type].comment.empty() ? types_[type].name : types_[type].comment);
  }

  void refuse(std::size_t type, MimeSource where, std::string reason) {
    refused_[type].push_back(MimeRefusal{types_[type].name, std::move(where), std::move(reason)});
  }

  std::string unique(std::string name) {
    if (names_.insert(name).second) return name;
    for (int n = 2;; ++n) {
      std::string numbered = name + " #" + std::to_string(n);
      if (names_.insert(numbered).second) return numbered;
    }
  }

  void read_rules() {
    struct Rule {
      std::size_t type;
      int priority;
      std::size_t order;
      std::size_t first, count;  // in converted_
    };
    std::vector<Rule> rules;
    std::size_t order = 0;
    // Reserved so that the Alternatives' pointers stay put.
    std::size_t matches = 0;
    for (const MimeType &type : types_)
      for (const MimeMagic &magic : type.magic) matches += magic.matches.size();
    converted_.reserve(matches);
    for (std::size_t t = 0; t < types_.size(); ++t) {
      const MimeType &type = types_[t];
      for (const MimeGlob &glob : type.globs) {
        Glob g{t, glob.weight, glob.pattern.size(), convert_glob(glob.pattern, glob.case_sensitive), order++, {}};
        if (g.pattern.tokens.empty() || g.pattern.tokens.back().star) g.last.set();
        else g.last = g.pattern.tokens.back().bytes;
        if (g.pattern.refusal.empty() && !valid_utf8(g.pattern.module_text))
          g.pattern.refusal = "a pattern that is not UTF-8, which the TOML database cannot hold";
        if (!g.pattern.refusal.empty()) {
          refuse(t, glob.where, "pattern '" + glob.pattern + "': " + g.pattern.refusal);
          continue;
        }
        globs_.push_back(std::move(g));
      }
      for (const MimeMagic &magic : type.magic) {
        Rule rule{t, magic.priority, order++, converted_.size(), 0};
        for (const MimeMatch &match : magic.matches) {
          ConvertedMatch converted = convert_match(match);
          if (!converted.refusal.empty()) {
            refuse(t, MimeSource{magic.where.file, converted.line}, "magic: " + converted.refusal);
            continue;
          }
          converted_.push_back(std::move(converted));
          ++rule.count;
        }
        if (rule.count > 0) rules.push_back(rule);
      }
      for (const MimeOtherRule &other : type.other_rules) {
        if (other.element == "treemagic")
          refuse(t, other.where, "treemagic: it looks inside a directory, and the classifier never opens one");
        else
          refuse(t, other.where,
                 "root-XML: it names the root element of an XML document, which takes an XML reader, "
                 "not a magic test");
      }
    }
    // update-mime-database's order: the highest priority first, then by type.
    std::stable_sort(rules.begin(), rules.end(), [this](const Rule &a, const Rule &b) {
      if (a.priority != b.priority) return a.priority > b.priority;
      const int by_name = std::strcmp(types_[a.type].name.c_str(), types_[b.type].name.c_str());
      if (by_name != 0) return by_name < 0;
      return a.order < b.order;
    });
    for (const Rule &rule : rules)
      for (std::size_t i = 0; i < rule.count; ++i) alternatives_.push_back({rule.type, &converted_[rule.first + i]});
    std::stable_sort(globs_.begin(), globs_.end(), [](const Glob &a, const Glob &b) {
      if (a.weight != b.weight) return a.weight > b.weight;
      return a.length > b.length;
    });
  }

  // Writes a match and what is nested in it below parent; the entries that
  // end a path name type, the rest are gates. The first entry also tests
  // the name when filename is given.
  void write_match(const ConvertedMatch &match, const std::string &parent, std::size_t type,
                   const std::string &filename, const std::string &base_name, Content content = Content::any) {
    std::string above = parent;
    for (std::size_t i = 0; i < match.chain.size(); ++i) {
      const ModuleTest &test = match.chain[i];
      EntryDefinition entry;
      const bool last = i + 1 == match.chain.size();
      entry.name = unique(base_name + (i == 0 ? "" : " part " + std::to_string(i + 1)));
      entry.parent = above;
      entry.content = i == 0 ? content : Content::any;
      entry.gate = !last || !match.children.empty();
      if (!entry.gate) {
        entry.kind = kind_of(type);
        entry.mime = types_[type].name;
      }
      entry.range = test.range;
      if (i == 0 && !filename.empty()) entry.attributes.emplace_back("FNS_FILENAME", filename);
      entry.attributes.emplace_back("FNS_MAGIC_OFFSET", std::to_string(test.offset));
      entry.attributes.emplace_back("FNS_MAGIC_TYPE", test.type);
      entry.attributes.emplace_back("FNS_MAGIC_MATCH", test.match);
      above = entry.name;
      out_.entries.push_back(std::move(entry));
    }
    for (std::size_t c = 0; c < match.children.size(); ++c)
      write_match(match.children[c], above, type, "", base_name + "." + std::to_string(c + 1));
  }

  // The types a type is: itself and its ancestors through sub-class-of.
  std::set<std::string, std::less<>> lineage(std::size_t type) const {
    std::set<std::string, std::less<>> seen;
    std::vector<std::string> pending{types_[type].name};
    while (!pending.empty()) {
      std::string current = info_.canonical(pending.back());
      pending.pop_back();
      if (!seen.insert(current).second) continue;
      if (const MimeType *known = info_.find(current))
        for (const auto &parent : known->parents) pending.push_back(parent);
    }
    if (types_[type].name.starts_with("text/")) seen.insert(text_plain);
    if (!types_[type].name.starts_with("inode/")) seen.insert(octet_stream);
    return seen;
  }

  void write_globs() {
    // Patterns of one weight and length, in database order.
    std::size_t from = 0;
    while (from < globs_.size()) {
      std::size_t to = from;
      while (to < globs_.size() && globs_[to].weight == globs_[from].weight &&
             globs_[to].length == globs_[from].length)
        ++to;
      write_glob_class(from, to);
      from = to;
    }
  }

  void write_glob_class(std::size_t from, std::size_t to) {
    std::set<std::string, std::less<>> written;
    for (std::size_t i = from; i < to; ++i) {
      const Glob &leader = globs_[i];
      // A pattern spelt as an earlier one of its class matches the same names:
      // the earlier entry answers for both.
      if (!written.insert(leader.pattern.module_text).second) continue;
      std::vector<const Glob *> candidates{&leader};
      std::set<std::size_t> types{leader.type};
      for (std::size_t j = from; j < to; ++j) {
        const Glob &other = globs_[j];
        if (j == i || (leader.last & other.last).none() || types.count(other.type) != 0) continue;
        if (other.pattern.module_text != leader.pattern.module_text && !globs_intersect(leader.pattern, other.pattern))
          continue;
        candidates.push_back(&other);
        types.insert(other.type);
      }
      EntryDefinition entry;
      entry.name = unique(types_[leader.type].name + " glob " + leader.pattern.module_text);
      entry.kind = kind_of(leader.type);
      entry.mime = types_[leader.type].name;
      entry.attributes.emplace_back("FNS_FILENAME", leader.pattern.module_text);
      const std::string parent = entry.name;
      out_.entries.push_back(std::move(entry));
      if (candidates.size() > 1) write_conflict(parent, candidates);
    }
  }

  // Several types for one name: the magic result decides among them.
  void write_conflict(const std::string &parent, const std::vector<const Glob *> &candidates) {
    std::vector<std::set<std::string, std::less<>>> lineages;
    for (const Glob *c : candidates) lineages.push_back(lineage(c->type));
    const auto related = [&](std::size_t magic_type) {
      std::vector<std::size_t> found;
      for (std::size_t c = 0; c < candidates.size(); ++c)
        if (lineages[c].count(types_[magic_type].name) != 0) found.push_back(c);
      return found;
    };
    const std::string &leader_text = candidates.front()->pattern.module_text;
    // The rules of the candidates' types (or of types they are), in their
    // order: the first that applies chooses. A rule of another type that
    // would come before and apply too is not consulted (the document then
    // keeps the first pattern's type): telling that would take a copy of
    // nearly every rule under every such pattern.
    std::size_t serial = 0;
    for (const Alternative &alt : alternatives_) {
      for (const std::size_t c : related(alt.type)) {
        const Glob &glob = *candidates[c];
        const bool same_name = glob.pattern.module_text == leader_text;
        write_match(*alt.match, parent, glob.type, same_name ? "" : glob.pattern.module_text,
                    parent + " by magic " + std::to_string(++serial) + " " + types_[glob.type].name);
        if (same_name) break;
      }
    }
    // No magic: text is a text/plain, so a text/plain among the candidates.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      if (lineages[c].count(text_plain) == 0) continue;
      if (c == 0) break;
      const Glob &glob = *candidates[c];
      const bool same_name = glob.pattern.module_text == leader_text;
      EntryDefinition entry;
      entry.name = unique(parent + " as text " + types_[glob.type].name);
      entry.kind = kind_of(glob.type);
      entry.mime = types_[glob.type].name;
      entry.parent = parent;
      entry.content = Content::text;
      if (!same_name) entry.attributes.emplace_back("FNS_FILENAME", glob.pattern.module_text);
      out_.entries.push_back(std::move(entry));
      if (same_name) break;
    }
  }

  void write_magic() {
    std::map<std::size_t, std::size_t> serials;
    for (const Alternative &alt : alternatives_)
      write_match(*alt.match, "", alt.type, "",
                  types_[alt.type].name + " magic " + std::to_string(++serials[alt.type]));
  }

  void write_fallbacks() {
    EntryDefinition text;
    text.name = unique("text");
    text.kind = std::string(text_placeholder);
    text.mime = text_plain;
    text.content = Content::text;
    out_.entries.push_back(std::move(text));
    EntryDefinition binary;
    binary.name = unique("data");
    binary.mime = octet_stream;
    binary.content = Content::binary;
    out_.entries.push_back(std::move(binary));
  }

  void finish() {
    out_.types = types_.size();
    for (std::size_t t = 0; t < types_.size(); ++t) {
      const auto found = refused_.find(t);
      if (found == refused_.end()) {
        ++out_.complete;
        continue;
      }
      for (auto &refusal : found->second) out_.refusals.push_back(std::move(refusal));
    }
    std::string files;
    for (const auto &file : info_.files()) files += "\n  " + file;
    out_.header = "Converted by fns-classify from shared-mime-info:" + files + "\n" + std::to_string(out_.types) +
                  " types, " + std::to_string(out_.complete) + " with all their rules, " +
                  std::to_string(out_.refusals.size()) + " rules left out (fns-classify --lint tells which), " +
                  std::to_string(out_.entries.size()) + " entries.";
    // Each type's aliases and parents, which the entries' order uses, beside
    // its first entry.
    std::map<std::string, std::size_t, std::less<>> first;
    for (std::size_t e = 0; e < out_.entries.size(); ++e)
      if (!out_.entries[e].mime.empty()) first.emplace(out_.entries[e].mime, e);
    for (const MimeType &type : types_) {
      const auto at = first.find(type.name);
      if (at == first.end() || (type.aliases.empty() && type.parents.empty())) continue;
      std::string note = type.name + ":";
      if (!type.aliases.empty()) {
        note += " aliases";
        for (const auto &alias : type.aliases) note += " " + alias;
        if (!type.parents.empty()) note += ";";
      }
      if (!type.parents.empty()) {
        note += " sub-class-of";
        for (const auto &parent : type.parents) note += " " + info_.canonical(parent);
      }
      std::string &comment = out_.entries[at->second].comment;
      comment += (comment.empty() ? "" : "\n") + note;
    }
  }
};

}  // namespace

MimeConversion convert_mime_info(const MimeInfo &info) { return Converter(info).run(); }

std::string MimeConversion::toml() const { return write_toml(entries, header); }

std::variant<std::unique_ptr<Database>, DatabaseError> MimeConversion::database(std::string source,
                                                                                std::string *toml) const {
  std::vector<int> lines;
  std::string text = write_toml(entries, header, &lines, toml != nullptr);
  if (toml != nullptr) *toml = std::move(text);
  return Database::assemble(entries, std::move(source), lines);
}

}  // namespace host
