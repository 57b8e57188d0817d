#include "engine/mimeinfo/mime_convert.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "engine/mimeinfo/mime_glob.h"
#include "engine/mimeinfo/mime_magic.h"
#include "engine/text/utf8.h"

namespace host {
namespace {

constexpr const char *text_plain = "text/plain";
constexpr const char *octet_stream = "application/octet-stream";

// TOML holds UTF-8 only (no overlong forms, no surrogates), and names,
// kinds and patterns are written as they are.
bool valid_utf8(const std::string &text) { return is_utf8(text); }

constexpr const char *not_utf8 = "not UTF-8, which the TOML database cannot hold";

struct Glob {
  std::size_t type;
  int weight;
  std::size_t length;  // of the pattern as written: the longest-pattern rule
  GlobPattern pattern;
  std::size_t order;
  std::bitset<256> last;  // what a matching name may end with: most pairs differ there
};

// A match's tests and those nested in it, as one text: equal texts are
// equal matches.
std::string spelt(const ConvertedMatch &match) {
  std::string out = "(";
  for (const ModuleTest &test : match.chain)
    out += std::to_string(test.offset) + '+' + std::to_string(test.range) + ' ' + test.type + ' ' + test.match + '\n';
  for (const ConvertedMatch &child : match.children) out += spelt(child);
  return out + ")";
}

struct Alternative {
  std::size_t type;
  const ConvertedMatch *match;
};

class Converter {
 public:
  explicit Converter(const MimeInfo &info) : info_(info), types_(info.types()) {}

  MimeConversion run() {
    read_rules();
    read_lineage();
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
  std::map<std::string, int, std::less<>> next_number_;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<std::vector<std::size_t>> parents_;
  std::vector<bool> is_text_;
  std::vector<bool> comment_ok_;  // the comment can be written as the kind
  std::map<std::size_t, std::vector<std::size_t>> alternatives_of_;  // by type, in order
  std::size_t text_plain_type_ = npos, octet_stream_type_ = npos;
  std::set<std::string, std::less<>> written_;  // the patterns of the glob entries written

  std::string kind_of(std::size_t type) const {
    // A kind's braces hold values: a comment's own braces are written doubled.
    return escape_description(types_[type].comment.empty() || !comment_ok_[type] ? types_[type].name
                                                                               : types_[type].comment);
  }

  void refuse(std::size_t type, MimeSource where, std::string reason) {
    refused_[type].push_back(MimeRefusal{types_[type].name, std::move(where), std::move(reason)});
  }

  std::string unique(std::string name) {
    if (names_.insert(name).second) return name;
    // Numbered from where the last name of that stem left off, so that many
    // entries of one name cost one try each.
    for (int &n = next_number_[name];;) {
      std::string numbered = name + " #" + std::to_string(n < 2 ? (n = 2) : ++n);
      if (names_.insert(numbered).second) return numbered;
    }
  }

  // Each type's sub-class-of, as the indices of the types it names (a
  // parent the database does not define has none); and whether the type is
  // a text/plain through them, which the text fallback of a conflict needs.
  void read_lineage() {
    parents_.resize(types_.size());
    std::vector<std::vector<std::size_t>> children(types_.size());
    std::vector<std::size_t> pending;
    is_text_.assign(types_.size(), false);
    for (std::size_t t = 0; t < types_.size(); ++t) {
      for (const auto &parent : types_[t].parents) {
        const std::string name = info_.canonical(parent);
        if (name == text_plain && !is_text_[t]) {
          is_text_[t] = true;
          pending.push_back(t);
        }
        if (const MimeType *known = info_.find(name)) {
          const auto p = static_cast<std::size_t>(known - types_.data());
          parents_[t].push_back(p);
          children[p].push_back(t);
        }
      }
      if (types_[t].name == text_plain && !is_text_[t]) {
        is_text_[t] = true;
        pending.push_back(t);
      }
    }
    // A type below one that is a text/plain is one too: each marked once.
    while (!pending.empty()) {
      const std::size_t t = pending.back();
      pending.pop_back();
      for (const std::size_t child : children[t])
        if (!is_text_[child]) {
          is_text_[child] = true;
          pending.push_back(child);
        }
    }
    for (std::size_t a = 0; a < alternatives_.size(); ++a) alternatives_of_[alternatives_[a].type].push_back(a);
    const MimeType *plain = info_.find(text_plain);
    const MimeType *octets = info_.find(octet_stream);
    text_plain_type_ = plain == nullptr ? npos : static_cast<std::size_t>(plain - types_.data());
    octet_stream_type_ = octets == nullptr ? npos : static_cast<std::size_t>(octets - types_.data());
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
    comment_ok_.assign(types_.size(), true);
    for (std::size_t t = 0; t < types_.size(); ++t) {
      const MimeType &type = types_[t];
      // A name that TOML cannot hold would make --print-db write a file that
      // does not read back: the type is left out, its comment alone falls
      // back to the type's name.
      if (!valid_utf8(type.name)) {
        refuse(t, type.where, std::string("the type's name is ") + not_utf8);
        continue;
      }
      // A kind falls back to the name, where {text} would be read as the
      // text's description.
      if (type.name.find(text_placeholder) != std::string::npos) {
        refuse(t, type.where, "the type's name holds {text}, which a kind reads as the text's description");
        continue;
      }
      if (!valid_utf8(type.comment)) {
        comment_ok_[t] = false;
        refuse(t, type.where, std::string("the type's comment is ") + not_utf8 + ": the kind is the type's name");
      } else if (type.comment.find(text_placeholder) != std::string::npos) {
        comment_ok_[t] = false;
        refuse(t, type.where,
               "the type's comment holds {text}, which a kind reads as the text's description: the kind is the "
               "type's name");
      }
      for (const MimeGlob &glob : type.globs) {
        Glob g{t, glob.weight, glob.pattern.size(), convert_glob(glob.pattern, glob.case_sensitive), order++, {}};
        if (g.pattern.tokens.empty() || g.pattern.tokens.back().star) g.last.set();
        else g.last = g.pattern.tokens.back().bytes;
        if (g.pattern.refusal.empty() && !valid_utf8(g.pattern.module_text))
          g.pattern.refusal = std::string("a pattern ") + not_utf8;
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
    GlobTailIndex tails;
    for (std::size_t j = from; j < to; ++j) tails.add(globs_[j].pattern, j);
    std::vector<std::size_t> others;
    for (std::size_t i = from; i < to; ++i) {
      const Glob &leader = globs_[i];
      // A pattern spelt as an earlier one, of its class or of one before,
      // matches the same names: the earlier entry, which names every file
      // its name test passes, answers for both.
      if (!written_.insert(leader.pattern.module_text).second) continue;
      std::vector<const Glob *> candidates{&leader};
      std::set<std::size_t> types{leader.type};
      others.clear();
      tails.candidates(leader.pattern, others);
      std::sort(others.begin(), others.end());
      for (const std::size_t j : others) {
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

  // Which candidates each type relates to: a candidate is related to the
  // types it is (itself, its ancestors through sub-class-of, text/plain for
  // a text/* type, application/octet-stream for all but inode/*). Of the
  // candidates spelt as the first, only the first related one counts (it
  // decides); the others are kept in full. Each type is claimed for the
  // first such candidate that reaches it and walked once, so a long chain
  // of subclasses costs its length, not its square.
  struct Relations {
    std::map<std::size_t, std::size_t> first_same;                 // type to candidate
    std::map<std::size_t, std::vector<std::size_t>> others;        // type to candidates, in order
  };

  Relations relate(const std::vector<const Glob *> &candidates) const {
    Relations out;
    const std::string &leader_text = candidates.front()->pattern.module_text;
    std::set<std::size_t> walked;  // by a same-name candidate
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const std::size_t type = candidates[c]->type;
      const bool same_name = candidates[c]->pattern.module_text == leader_text;
      std::set<std::size_t> reported, expanded_here;  // for one candidate of another name
      std::set<std::size_t> &expanded = same_name ? walked : expanded_here;
      const auto reach = [&](std::size_t t) {
        if (same_name) out.first_same.emplace(t, c);
        else if (reported.insert(t).second) out.others[t].push_back(c);
      };
      if (types_[type].name.starts_with("text/") && text_plain_type_ != npos) reach(text_plain_type_);
      if (!types_[type].name.starts_with("inode/") && octet_stream_type_ != npos) reach(octet_stream_type_);
      std::vector<std::size_t> pending{type};
      while (!pending.empty()) {
        const std::size_t t = pending.back();
        pending.pop_back();
        if (!expanded.insert(t).second) continue;
        reach(t);
        for (const std::size_t p : parents_[t])
          if (expanded.count(p) == 0) pending.push_back(p);
      }
    }
    return out;
  }

  // Several types for one name: the magic result decides among them.
  void write_conflict(const std::string &parent, const std::vector<const Glob *> &candidates) {
    const Relations relations = relate(candidates);
    const std::string &leader_text = candidates.front()->pattern.module_text;
    // The rules of the candidates' types (or of types they are), in their
    // order: the first that applies chooses. A rule of another type that
    // would come before and apply too is not consulted (the document then
    // keeps the first pattern's type): telling that would take a copy of
    // nearly every rule under every such pattern.
    std::vector<std::size_t> rules;
    const auto add_rules = [&](std::size_t type) {
      const auto found = alternatives_of_.find(type);
      if (found != alternatives_of_.end()) rules.insert(rules.end(), found->second.begin(), found->second.end());
    };
    for (const auto &[type, c] : relations.first_same) add_rules(type);
    for (const auto &[type, list] : relations.others)
      if (relations.first_same.count(type) == 0) add_rules(type);
    std::sort(rules.begin(), rules.end());
    std::size_t serial = 0;
    std::set<std::string> written;  // by name pattern and match
    static const std::vector<std::size_t> none;
    for (const std::size_t a : rules) {
      const Alternative &alt = alternatives_[a];
      const auto same = relations.first_same.find(alt.type);
      const auto other = relations.others.find(alt.type);
      const std::vector<std::size_t> &listed = other == relations.others.end() ? none : other->second;
      const std::size_t first = same == relations.first_same.end() ? npos : same->second;
      const auto write = [&](std::size_t c) {
        const Glob &glob = *candidates[c];
        const bool same_name = glob.pattern.module_text == leader_text;
        // Two types' rules may hold the same match (audio/ogg's and
        // application/ogg's 'OggS'): the first one written takes every file
        // the second would, which is never tried.
        if (!written.insert((same_name ? std::string() : glob.pattern.module_text) + '\n' + spelt(*alt.match)).second)
          return;
        write_match(*alt.match, parent, glob.type, same_name ? "" : glob.pattern.module_text,
                    parent + " by magic " + std::to_string(++serial) + " " + types_[glob.type].name);
      };
      for (const std::size_t c : listed) {
        if (c > first) break;
        write(c);
      }
      if (first != npos) write(first);
    }
    // No magic: text is a text/plain, so a text/plain among the candidates.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const std::size_t type = candidates[c]->type;
      if (!types_[type].name.starts_with("text/") && !is_text_[type]) continue;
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
