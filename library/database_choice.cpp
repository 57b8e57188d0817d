/*
 * Turns a caller's database choice into a loaded database or a message that says why there is
 * none. open_database sends each choice to its reader: TOML text is parsed directly, while
 * shared-mime-info XML is gathered into one MimeInfo, converted and then assembled. A step that
 * fails hands back a DatabaseFailure, which its callers return unchanged.
 */
#include "library/database_choice.h"

#include <cstdlib>
#include <vector>

#include "cli/builtin_types.h"
#include "engine/database/file_text.h"
#include "engine/mimeinfo/mime_convert.h"
#include "engine/mimeinfo/mime_info.h"

namespace library {
namespace {

using Opened = std::variant<std::unique_ptr<host::Database>, DatabaseFailure>;

Opened from_toml(const std::string &text, const std::string &source) {
  auto parsed = host::Database::parse(text, source);
  if (auto *error = std::get_if<host::DatabaseError>(&parsed)) return DatabaseFailure{error->message()};
  return std::move(std::get<std::unique_ptr<host::Database>>(parsed));
}

// Named as fns-classify names converted entries, so that messages agree.
Opened from_mime_info(const host::MimeInfo &info, const std::string &source) {
  const host::MimeConversion conversion = host::convert_mime_info(info);
  auto assembled = conversion.database(source);
  if (auto *error = std::get_if<host::DatabaseError>(&assembled)) return DatabaseFailure{error->message()};
  return std::move(std::get<std::unique_ptr<host::Database>>(assembled));
}

Opened from_files(const std::vector<std::string> &files, const std::string &source) {
  host::MimeInfo info;
  // The files feed one MimeInfo in the order given; the first that is refused ends the work, so no
  // partly filled database comes back.
  for (const auto &file : files) {
    auto added = info.add_file(file);
    if (auto *error = std::get_if<host::MimeInfoError>(&added)) return DatabaseFailure{error->message};
  }
  return from_mime_info(info, source);
}

Opened from_file(const std::string &path) {
  auto read = host::read_file_text(path);
  if (const int *error = std::get_if<int>(&read))
    return DatabaseFailure{path + ": cannot read the database: " + host::read_failure(*error)};
  std::string &text = std::get<std::string>(read);
  // The content decides the format, not the file's name: text that looks like XML is converted and
  // the rest is parsed as TOML.
  if (!host::looks_like_xml(text)) return from_toml(text, path);
  host::MimeInfo info;
  auto added = info.add_xml_in_place(text, path);
  if (auto *bad = std::get_if<host::MimeInfoError>(&added)) return DatabaseFailure{bad->message};
  return from_mime_info(info, path + " (as TOML)");
}

// A directory's package files, as shared-mime-info reads one directory.
Opened from_directory(const std::string &dir) {
  auto listed = host::mime_folder_packages(dir);
  if (!listed) return DatabaseFailure{dir + ": cannot read the directory"};
  std::vector<std::string> &names = *listed;
  if (names.empty()) return DatabaseFailure{dir + ": no shared-mime-info package files (*.xml)"};
  // The names are relative to dir: with dir /a, b.xml becomes /a/b.xml.
  for (auto &name : names) name = dir + '/' + name;
  return from_files(names, dir + " (as TOML)");
}

Opened system_mime_info() {
  const auto directories =
      host::mime_data_directories(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS"));
  const auto files = host::mime_package_files(directories);
  if (files.empty()) return DatabaseFailure{host::no_system_mime_info(directories)};
  return from_files(files, "<shared-mime-info>");
}

}  // namespace

// FNS_DATABASE_FILE and FNS_DATABASE_MIME_INFO_DIR build a std::string from path, so it must not
// be null for them; open_classifier checks this first. The other choices ignore path.
Opened open_database(fns_database choice, const char *path) {
  switch (choice) {
    case FNS_DATABASE_BUILTIN:
      // Compiled at build time: nothing to parse.
      if (auto db = cli::builtin_database()) return db;
      return from_toml(std::string(cli::builtin_types()), cli::builtin_types_source);
    case FNS_DATABASE_FILE:
      return from_file(path);
    case FNS_DATABASE_MIME_INFO_DIR:
      return from_directory(path);
    case FNS_DATABASE_SYSTEM_MIME_INFO:
      return system_mime_info();
  }
  // A C enum can hold a number that names no enumerator, so control can get past the switch.
  return DatabaseFailure{"unknown database choice"};
}

}  // namespace library
