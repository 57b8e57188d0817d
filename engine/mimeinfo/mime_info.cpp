/*
 * Merges shared-mime-info XML into one set of types and answers questions about names, aliases and
 * subclasses from it. add_file and add_xml both end in add_xml_in_place, which parses with
 * pugixml, finds or creates the entry of each mime-type and adds its rules to it. by_name_ holds
 * indexes into types_, and alias_of_ leads from an alias to a type's name; canonical, find and
 * is_a work from these. Later input adds to or clears earlier input, so files have to be added
 * from the lowest precedence to the highest, the order mime_package_files returns.
 */
#include "engine/mimeinfo/mime_info.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <pugixml.hpp>

#include "engine/database/file_text.h"

namespace host {
namespace {

// Elements are compared by their local name: a file may give the
// shared-mime-info namespace a prefix.
std::string_view local_name(const pugi::xml_node &node) {
  // The view points into the document's own name, so it must not outlive the document. "sm:glob"
  // gives "glob".
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// pugixml reports byte offsets; lines and columns are what a reader looks for.
class Lines {
 public:
  // Keeps the offset of each newline, so that a line is found by binary search instead of a new
  // scan. The view is kept too, for column, so the text must outlive this object.
  explicit Lines(std::string_view text) : text_(text) {
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
      ends_.push_back(static_cast<std::size_t>(p - text.data()));
  }
  int at(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    const auto found = std::lower_bound(ends_.begin(), ends_.end(), static_cast<std::size_t>(offset));
    return static_cast<int>(found - ends_.begin()) + 1;
  }
  // Columns count characters, as a text editor does: UTF-8 continuation
  // bytes are not counted.
  int column(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    const auto at = static_cast<std::size_t>(offset);
    const auto found = std::lower_bound(ends_.begin(), ends_.end(), at);
    // The line starts just after the newline before the offset, or at 0 on the first line. In
    // "ab\ncd" offset 4 has its start at 3, so one character is counted and the column is 2.
    const std::size_t start = found == ends_.begin() ? 0 : *(found - 1) + 1;
    int column = 1;
    for (std::size_t i = start; i < at && i < text_.size(); ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xc0U) != 0x80) ++column;
    return column;
  }
  // "source:line:column: " of an offset, or of an element's '<' (pugixml
  // gives the offset of its name).
  std::string place(const std::string &source, std::ptrdiff_t offset) const {
    return source + ":" + std::to_string(at(offset)) + ":" + std::to_string(column(offset)) + ": ";
  }
  std::string place(const std::string &source, const pugi::xml_node &element) const {
    const std::ptrdiff_t offset = element.offset_debug();
    return place(source, offset > 0 ? offset - 1 : offset);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> ends_;
};

// Reads a weight or priority from 0 to 100. A missing or empty attribute, trailing text ("50x")
// and a number out of range ("101") all give the fallback instead of an error.
int number_or(const char *text, int fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 100) return fallback;
  return static_cast<int>(value);
}

// Real databases nest a few levels; a bound keeps the matches' own
// destruction and conversion, which go by levels, within any stack.
constexpr int max_match_depth = 64;

bool is_match(const pugi::xml_node &node) {
  return node.type() == pugi::node_element && local_name(node) == "match";
}

// An attribute that is not there becomes an empty string. The conversion to tests then takes an
// empty mask as none given, and refuses an empty offset.
MimeMatch match_fields(const pugi::xml_node &node, const Lines &lines) {
  MimeMatch match;
  match.type = node.attribute("type").as_string();
  match.offset = node.attribute("offset").as_string();
  match.value = node.attribute("value").as_string();
  match.mask = node.attribute("mask").as_string();
  match.line = lines.at(node.offset_debug());
  return match;
}

// A match and those nested in it, read without recursion: a depth first
// walk whose stack holds the element and the match it fills at each level.
// Null with the element that nests too deep when there is one.
pugi::xml_node read_match(const pugi::xml_node &top, const Lines &lines, MimeMatch &out) {
  out = match_fields(top, lines);
  struct Level {
    pugi::xml_node next;  // the next child element to read
    MimeMatch *match;
  };
  // The match pointers stay valid although the children vectors grow: a parent gets its next child
  // only after the level of the previous child was popped, so no pointer on the stack leads to an
  // element that a reallocation moves.
  std::vector<Level> stack{{top.first_child(), &out}};
  while (!stack.empty()) {
    Level &level = stack.back();
    while (level.next && !is_match(level.next)) level.next = level.next.next_sibling();
    if (!level.next) {
      stack.pop_back();
      continue;
    }
    const pugi::xml_node child = level.next;
    // The parent's position moves on before the child's level is pushed, so the walk resumes at
    // the next sibling once the child is done. It must happen here, since the push may reallocate
    // the stack and leave the level reference dangling.
    level.next = child.next_sibling();
    // The stack holds one level for each match open above the child, the top one included. With 64
    // open the child would be the 65th level, so it is handed back for the error message.
    if (stack.size() >= static_cast<std::size_t>(max_match_depth)) return child;
    MimeMatch *parent = level.match;
    parent->children.push_back(match_fields(child, lines));
    stack.push_back({child.first_child(), &parent->children.back()});
  }
  return {};
}

void add_unique(std::vector<std::string> &list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

bool looks_like_xml(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && text[start] == '<';
}

bool looks_like_mime_info(std::string_view text) {
  pugi::xml_document doc;
  // Only the first element matters; a file that is not XML at all fails here.
  if (text.empty() || text.find('<') == std::string_view::npos) return false;
  const std::size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string_view::npos || text[start] != '<') return false;
  // load_buffer parses a copy, so the caller's text stays as it was and can still be searched
  // below.
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    // A broken file still names its root early: let the reader report it.
    const std::size_t open = text.find("mime-info");
    return open != std::string_view::npos && open < 512;
  }
  return local_name(doc.document_element()) == "mime-info";
}

std::variant<std::monostate, MimeInfoError> MimeInfo::add_xml(std::string_view text, const std::string &source) {
  // The in-place parser writes into its buffer, so a read-only view has to be copied first.
  std::string copy(text);
  return add_xml_in_place(copy, source);
}

std::variant<std::monostate, MimeInfoError> MimeInfo::add_xml_in_place(std::string &text, const std::string &source) {
  // Lines are counted before pugixml writes its terminators into the text.
  const Lines lines(text);
  // The document's nodes point into text, which must keep its size and place while they are in
  // use. What goes into the database is copied into strings of its own.
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(text.data(), text.size());
  if (!parsed)
    return MimeInfoError{lines.place(source, parsed.offset) + parsed.description()};
  const pugi::xml_node root = doc.document_element();
  if (!root) return MimeInfoError{source + ":1:1: not a shared-mime-info file (it holds no element)"};
  if (local_name(root) != "mime-info")
    return MimeInfoError{lines.place(source, root) +
                         "not a shared-mime-info file (its root element is '" + std::string(root.name()) +
                         "', not 'mime-info')"};
  // From here on the database changes as elements are read, and nothing is taken back: after an
  // error further down, the source and the types read before it remain.
  files_.push_back(source);
  for (const pugi::xml_node &node : root.children()) {
    if (node.type() != pugi::node_element || local_name(node) != "mime-type") continue;
    const std::string name = node.attribute("type").as_string();
    const MimeSource where{source, lines.at(node.offset_debug())};
    if (name.empty() || name.find('/') == std::string::npos)
      return MimeInfoError{lines.place(source, node) + "a mime-type without a type name"};
    auto found = by_name_.find(name);
    if (found == by_name_.end()) {
      // The index is taken before the push_back below, so it is the place the new type is about to
      // get. Indexes are stored rather than pointers because types_ moves its elements when it
      // grows.
      found = by_name_.emplace(name, types_.size()).first;
      MimeType fresh;
      fresh.name = name;
      fresh.where = where;
      types_.push_back(std::move(fresh));
    }
    MimeType &type = types_[found->second];
    // Elements of a later file add to the type; the deleteall elements drop
    // what earlier files gave before this file's own are added.
    std::string comment;
    // A pass of its own makes the position of a deleteall element irrelevant: a glob written
    // before glob-deleteall in the same mime-type is still added by the second pass.
    for (const pugi::xml_node &part : node.children()) {
      if (part.type() != pugi::node_element) continue;
      const std::string_view tag = local_name(part);
      if (tag == "glob-deleteall") type.globs.clear();
      if (tag == "magic-deleteall") type.magic.clear();
    }
    for (const pugi::xml_node &part : node.children()) {
      if (part.type() != pugi::node_element) continue;
      const std::string_view tag = local_name(part);
      // Most elements are translated comments: where an element stands is
      // worked out only for the rules.
      const auto at = [&] { return MimeSource{source, lines.at(part.offset_debug())}; };
      if (tag == "comment") {
        // The untranslated comment is the kind's name.
        if (part.attribute("xml:lang").empty() && comment.empty()) comment = part.text().as_string();
      } else if (tag == "glob") {
        MimeGlob glob;
        glob.pattern = part.attribute("pattern").as_string();
        glob.weight = number_or(part.attribute("weight").as_string(nullptr), 50);
        glob.case_sensitive = std::string_view(part.attribute("case-sensitive").as_string()) == "true";
        glob.where = at();
        // A glob counts as known when pattern and case sensitivity both agree; the weight is not
        // compared. If "*.txt" is there with weight 50, a later "*.txt" with weight 80 is dropped
        // and 50 stays, unless a glob-deleteall cleared the list first.
        const bool known = std::any_of(type.globs.begin(), type.globs.end(), [&](const MimeGlob &g) {
          return g.pattern == glob.pattern && g.case_sensitive == glob.case_sensitive;
        });
        if (!known) type.globs.push_back(std::move(glob));
      } else if (tag == "magic") {
        MimeMagic magic;
        magic.priority = number_or(part.attribute("priority").as_string(nullptr), 50);
        magic.where = at();
        for (const pugi::xml_node &m : part.children()) {
          if (!is_match(m)) continue;
          magic.matches.emplace_back();
          if (const pugi::xml_node deep = read_match(m, lines, magic.matches.back()))
            return MimeInfoError{lines.place(source, deep) + "<match> elements nested more than " +
                                 std::to_string(max_match_depth) + " deep"};
        }
        type.magic.push_back(std::move(magic));
      } else if (tag == "alias") {
        const std::string alias = part.attribute("type").as_string();
        if (!alias.empty()) {
          add_unique(type.aliases, alias);
          // When two types claim the same alias, the one read last gets it in this map, though
          // both keep it in their own lists.
          alias_of_[alias] = name;
        }
      } else if (tag == "sub-class-of") {
        const std::string parent = part.attribute("type").as_string();
        if (!parent.empty()) add_unique(type.parents, parent);
      } else if (tag == "root-XML" || tag == "treemagic") {
        type.other_rules.push_back(MimeOtherRule{std::string(tag), at()});
      }
    }
    // A later file replaces the comment only if it brings an untranslated one; otherwise the
    // earlier text stays.
    if (!comment.empty()) type.comment = comment;
  }
  return std::monostate{};
}

std::variant<std::monostate, MimeInfoError> MimeInfo::add_file(const std::string &path) {
  auto read = read_file_text(path);
  if (const int *error = std::get_if<int>(&read))
    return MimeInfoError{path + ": cannot read the database: " + read_failure(*error)};
  // The XML reader reads the text in place.
  return add_xml_in_place(std::get<std::string>(read), path);
}

// One step is enough, because an alias maps to the name of a type that is already in by_name_,
// never to another alias that would need following.
std::string MimeInfo::canonical(std::string_view name) const {
  const auto found = alias_of_.find(name);
  // A name that is itself a type stays what it is.
  if (found == alias_of_.end() || by_name_.count(name) != 0) return std::string(name);
  return found->second;
}

// The pointer leads into types_, so adding another file may invalidate it.
const MimeType *MimeInfo::find(std::string_view name) const {
  const auto found = by_name_.find(canonical(name));
  return found == by_name_.end() ? nullptr : &types_[found->second];
}

bool MimeInfo::is_a(std::string_view type, std::string_view base) const {
  const std::string wanted = canonical(base);
  // Breadth first over sub-class-of, each type once: a database may loop.
  std::vector<std::string> pending{canonical(type)};
  std::set<std::string, std::less<>> seen;
  while (!pending.empty()) {
    // Names are taken from the back, so the parent pushed last is followed first. The order does
    // not affect the answer, and seen is what ends the walk when parents form a loop.
    std::string current = std::move(pending.back());
    pending.pop_back();
    if (!seen.insert(current).second) continue;
    if (current == wanted) return true;
    // The implicit parents are tested on every name the walk reaches, not just the first: a type
    // whose parent is text/xml also counts as text/plain. Names the database does not know pass
    // these tests as well.
    if (wanted == "text/plain" && current.starts_with("text/")) return true;
    if (wanted == "application/octet-stream" && !current.starts_with("inode/")) return true;
    if (const MimeType *known = find(current))
      for (const auto &parent : known->parents) pending.push_back(canonical(parent));
  }
  return false;
}

std::vector<std::string> mime_data_directories(const char *data_home, const char *home, const char *data_dirs) {
  std::vector<std::string> out;
  const auto add = [&out](std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The first occurrence is kept, which is the one with the highest precedence. Trailing slashes
    // are gone by now, so "/usr/share/" and "/usr/share" count as the same directory.
    if (!dir.empty() && std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(std::move(dir));
  };
  if (data_home != nullptr && *data_home != '\0') add(data_home);
  else if (home != nullptr && *home != '\0') add(std::string(home) + "/.local/share");
  const std::string dirs = data_dirs != nullptr && *data_dirs != '\0' ? data_dirs : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dirs.size();) {
    // Without another colon the end of the string closes the component. "/a::/b/" is cut into
    // "/a", an empty piece that add drops, and "/b/", kept as "/b"; start then is 8, past the size
    // of 7, and the loop ends.
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    add(dirs.substr(start, colon - start));
    start = colon + 1;
  }
  return out;
}

std::optional<std::vector<std::string>> mime_folder_packages(const std::string &folder) {
  const std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent *item = readdir(listing.get())) {
    const std::string_view name = item->d_name;
    // The size test turns away a bare ".xml". The name is copied because readdir may reuse its
    // entry on the next call.
    if (name.size() > 4 && name.ends_with(".xml") && name.front() != '.') names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    const bool a_last = a == "Override.xml", b_last = b == "Override.xml";
    // If just one of the two is Override.xml, the other sorts first: the result is true exactly
    // when b is the override.
    if (a_last != b_last) return b_last;
    return a < b;
  });
  return names;
}

std::vector<std::string> mime_package_files(const std::vector<std::string> &directories) {
  std::vector<std::string> out;
  // The directories come with the highest precedence first, so walking them backwards puts the
  // files that must win at the end. The decrement inside the condition lets the unsigned index
  // stop cleanly at 0 and copes with an empty list.
  for (std::size_t d = directories.size(); d-- > 0;) {
    const std::string packages = directories[d] + "/mime/packages";
    const auto names = mime_folder_packages(packages);
    // A folder that cannot be listed is passed over, since not every data directory has a
    // mime/packages folder.
    if (!names) continue;
    for (const auto &name : *names) {
      out.push_back(packages + '/');
      out.back() += name;
    }
  }
  return out;
}

std::string no_system_mime_info(const std::vector<std::string> &directories) {
  std::string looked;
  for (const auto &dir : directories) looked += (looked.empty() ? "" : ", ") + dir + "/mime/packages";
  return "no shared-mime-info database installed (no *.xml in " + looked + ")";
}

}  // namespace host
