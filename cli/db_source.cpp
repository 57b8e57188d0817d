#include "cli/db_source.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/builtin_types.h"
#include "engine/database/file_text.h"
#include "engine/mimeinfo/mime_info.h"

namespace cli {
namespace {

std::optional<LoadedDatabase> fail(const std::string &message) {
  std::fprintf(stderr, "fns-classify: %s\n", message.c_str());
  return std::nullopt;
}

std::optional<LoadedDatabase> from_toml(std::string text, const std::string &source) {
  auto parsed = host::Database::parse(text, source);
  if (auto *error = std::get_if<host::DatabaseError>(&parsed)) return fail(error->message());
  LoadedDatabase loaded;
  loaded.db = std::move(std::get<std::unique_ptr<host::Database>>(parsed));
  loaded.text = std::move(text);
  return loaded;
}

// The converted entries; their lines are those of the TOML that --print-db
// writes, which source names.
std::optional<LoadedDatabase> from_mime_info(const host::MimeInfo &info, const std::string &source, bool text) {
  LoadedDatabase loaded;
  loaded.conversion = host::convert_mime_info(info);
  auto assembled = loaded.conversion->database(source, text ? &loaded.text : nullptr);
  if (auto *error = std::get_if<host::DatabaseError>(&assembled)) return fail(error->message());
  loaded.db = std::move(std::get<std::unique_ptr<host::Database>>(assembled));
  return loaded;
}

std::optional<LoadedDatabase> system_mime_info(bool text) {
  const auto directories =
      host::mime_data_directories(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS"));
  const auto files = host::mime_package_files(directories);
  if (files.empty()) {
    std::string looked;
    for (const auto &dir : directories) looked += (looked.empty() ? "" : ", ") + dir + "/mime/packages";
    return fail("no shared-mime-info database installed (no *.xml in " + looked + ")");
  }
  host::MimeInfo info;
  for (const auto &file : files) {
    auto added = info.add_file(file);
    if (auto *error = std::get_if<host::MimeInfoError>(&added)) return fail(error->message);
  }
  return from_mime_info(info, "<shared-mime-info>", text);
}

}  // namespace

std::optional<LoadedDatabase> load_database(const Options &options) {
  if (options.mime_info) return system_mime_info(options.print_db);
  if (options.db.empty()) return from_toml(std::string(builtin_types()), builtin_types_source);
  auto read = host::read_file_text(options.db);
  if (const int *error = std::get_if<int>(&read))
    return fail(options.db + ": cannot read the database: " + host::read_failure(*error));
  std::string &text = std::get<std::string>(read);
  // TOML never starts with '<': an XML file that is not shared-mime-info is
  // reported as such by the XML reader, not as bad TOML.
  if (!host::looks_like_xml(text)) return from_toml(std::move(text), options.db);
  host::MimeInfo info;
  auto added = info.add_xml_in_place(text, options.db);
  if (auto *bad = std::get_if<host::MimeInfoError>(&added)) return fail(bad->message);
  return from_mime_info(info, options.db + " (as TOML)", options.print_db);
}

bool report_conversion(const host::MimeConversion &conversion, std::FILE *out) {
  for (const auto &refusal : conversion.refusals)
    std::fprintf(out, "%s:%d: %s: left out: %s\n", refusal.where.file.c_str(), refusal.where.line,
                 refusal.type.c_str(), refusal.reason.c_str());
  std::fprintf(out, "shared-mime-info: %zu types, %zu imported with all their rules, %zu with rules left out (%zu rules)\n",
               conversion.types, conversion.complete, conversion.types - conversion.complete,
               conversion.refusals.size());
  return !conversion.refusals.empty();
}

}  // namespace cli
