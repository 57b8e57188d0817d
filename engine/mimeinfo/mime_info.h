// A shared-mime-info database as its XML files give it: the MIME types with
// their comments, aliases, parents (sub-class-of), name patterns and magic
// rules, merged from every file read in the order of precedence the
// Shared MIME-info Database document gives (a later file adds to or, with
// glob-deleteall and magic-deleteall, replaces what earlier ones gave).
// Values are kept as written; the conversion into entries checks them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// Where a rule was written, for --lint.
struct MimeSource {
  std::string file;
  int line = 0;
};

// One <match> element: a test and the tests nested in it, of which one must
// also pass when there are any.
struct MimeMatch {
  std::string type;    // string, byte, big16, big32, little16, little32, host16, host32
  std::string offset;  // "N" or "N:M" (every start from N to M)
  std::string value;
  std::string mask;  // empty when not given
  std::vector<MimeMatch> children;
  int line = 0;
};

// One <magic> element: alternative top-level matches under one priority.
struct MimeMagic {
  int priority = 50;
  std::vector<MimeMatch> matches;
  MimeSource where;
};

struct MimeGlob {
  std::string pattern;
  int weight = 50;
  bool case_sensitive = false;
  MimeSource where;
};

// A rule the classifier has no means for (treemagic, root-XML), kept so that
// the conversion can report it.
struct MimeOtherRule {
  std::string element;
  MimeSource where;
};

struct MimeType {
  std::string name;  // the canonical name
  std::string comment;
  std::vector<std::string> aliases;
  std::vector<std::string> parents;  // sub-class-of, as written (may name an alias)
  std::vector<MimeGlob> globs;
  std::vector<MimeMagic> magic;
  std::vector<MimeOtherRule> other_rules;
  MimeSource where;  // the first definition read
};

struct MimeInfoError {
  std::string message;  // "file:line:column: reason" or "file: reason"
};

class MimeInfo {
 public:
  // Reads one XML file's text into the database, after what was read
  // before: what it says of a type already known adds to it.
  std::variant<std::monostate, MimeInfoError> add_xml(std::string_view text, const std::string &source);
  // The same, reading the text in place (it is changed).
  std::variant<std::monostate, MimeInfoError> add_xml_in_place(std::string &text, const std::string &source);
  // Reads a file from disk, as add_xml.
  std::variant<std::monostate, MimeInfoError> add_file(const std::string &path);

  const std::vector<MimeType> &types() const { return types_; }
  const std::vector<std::string> &files() const { return files_; }
  // The canonical name of a type or alias; the name itself when unknown.
  std::string canonical(std::string_view name) const;
  // Whether type is base, or a subclass of it through sub-class-of, or
  // implicitly: every text/* type is a text/plain, every type but inode/*
  // an application/octet-stream.
  bool is_a(std::string_view type, std::string_view base) const;
  const MimeType *find(std::string_view name) const;

 private:
  std::vector<MimeType> types_;
  std::map<std::string, std::size_t, std::less<>> by_name_;
  std::map<std::string, std::string, std::less<>> alias_of_;
  std::vector<std::string> files_;
};

// Whether a text is a shared-mime-info XML file: its first element (after
// any declaration, comments and white space) is mime-info.
bool looks_like_mime_info(std::string_view text);
// Whether a text is XML at all: its first byte, after a byte order mark and
// white space, is '<' (which TOML never starts with).
bool looks_like_xml(std::string_view text);

// The directories whose mime/packages/*.xml make the system's database, from
// the highest precedence to the lowest: $XDG_DATA_HOME (default
// $HOME/.local/share), then each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share). Empty components are skipped, repeated
// directories kept once.
std::vector<std::string> mime_data_directories(const char *data_home, const char *home, const char *data_dirs);

// The package files of those directories in the order they are read: the
// lowest precedence directory first; within one, by name in byte order, with
// Override.xml last.
// One folder's package files (*.xml, not hidden) by name in byte order,
// Override.xml last, as shared-mime-info reads a folder; nullopt when the
// folder cannot be listed.
std::optional<std::vector<std::string>> mime_folder_packages(const std::string &folder);

std::vector<std::string> mime_package_files(const std::vector<std::string> &directories);

// Why the system has no database: the folders looked in.
std::string no_system_mime_info(const std::vector<std::string> &directories);

}  // namespace host
