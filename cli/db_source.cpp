#include "cli/db_source.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <bit>

#include "cli/builtin_types.h"
#include "engine/compiled/compiled_cache.h"
#include "engine/compiled/compiled_file.h"
#include "engine/compiled/source_stamp.h"
#include "engine/database/file_text.h"
#include "engine/host/module_path.h"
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

// A cache entry's key and sources: what the compiled form depends on
// besides the database's own sources (the program, the machine, the module
// the run would load), and the stamp of those sources.
struct CacheUse {
  std::unique_ptr<host::CompiledCache> cache;
  std::string key;
  host::SourceStamp stamp;
};

std::string absolute(const std::string &path) {
  if (path.starts_with('/')) return path;
  char here[4096];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + path : path;
}

// The cache for a run that reads what (the kind of source and its place),
// or none when it is turned off or cannot be used.
std::optional<CacheUse> open_cache(const Options &options, const std::string &what) {
  if (options.no_cache || options.print_db) return std::nullopt;
  const std::string folder = host::cache_folder(std::getenv("FNS_CLASSIFY_CACHE_DIR"), std::getenv("XDG_CACHE_HOME"),
                                                std::getenv("HOME"), "fns-classify");
  CacheUse use;
  use.cache = host::CompiledCache::open(folder);
  if (!use.cache) return std::nullopt;
  const std::string module =
      options.module.empty() ? host::find_module(host::module_candidates(host::program_directory())) : options.module;
  use.key = "fns-classify " FNS_VERSION "\nformat " + std::to_string(host::compiled_format_version) + "\nword " +
            std::to_string(sizeof(void *) * 8) + (std::endian::native == std::endian::little ? " little" : " big") +
            "\nmodule " + absolute(module) + "\n" + what;
  use.stamp.add_file(absolute(module));
  // And the program itself: the compiled form keeps what its code worked out
  // (the engine's index), which a rebuilt program may work out otherwise
  // under the same version.
  if (const std::string program = host::program_path(); !program.empty()) use.stamp.add_file(program);
  return use;
}

// The database from the cache when its sources are unchanged; else read with
// read() and kept there for the next run.
template <class Read>
std::optional<LoadedDatabase> through_cache(std::optional<CacheUse> &use, const Read &read) {
  if (use && !use->stamp.stands_for_content()) use.reset();
  if (use) {
    if (auto db = use->cache->load(use->key, use->stamp.bytes())) {
      LoadedDatabase loaded;
      loaded.db = std::move(db);
      return loaded;
    }
  }
  auto loaded = read();
  if (loaded && use) use->cache->store(use->key, use->stamp.bytes(), *loaded->db);
  return loaded;
}

std::optional<LoadedDatabase> system_mime_info(const Options &options) {
  const auto directories =
      host::mime_data_directories(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS"));
  const auto files = host::mime_package_files(directories);
  if (files.empty()) return fail(host::no_system_mime_info(directories));
  // --lint reports what the conversion left out, which the compiled form does not keep.
  std::optional<CacheUse> use = options.lint ? std::nullopt : open_cache(options, "mime-info");
  if (use) {
    // Every folder looked in, with the files read from it, then each file.
    for (const auto &dir : directories) {
      const std::string folder = dir + "/mime/packages";
      std::vector<std::string> names;
      for (const auto &file : files)
        if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 && file[folder.size()] == '/')
          names.push_back(file.substr(folder.size() + 1));
      use->key += "\n" + folder;
      use->stamp.add_folder(folder, names);
    }
    for (const auto &file : files) use->stamp.add_file(file);
  }
  return through_cache(use, [&]() -> std::optional<LoadedDatabase> {
    host::MimeInfo info;
    for (const auto &file : files) {
      auto added = info.add_file(file);
      if (auto *error = std::get_if<host::MimeInfoError>(&added)) return fail(error->message);
    }
    return from_mime_info(info, "<shared-mime-info>", options.print_db);
  });
}

std::optional<LoadedDatabase> compiled_builtin() {
  std::unique_ptr<host::Database> db = builtin_database();
  // The build made it, so only a broken build gets here.
  if (!db) return fail("the built-in database is damaged");
  LoadedDatabase loaded;
  loaded.db = std::move(db);
  return loaded;
}

std::optional<LoadedDatabase> database_file(const Options &options) {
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

}  // namespace

std::optional<LoadedDatabase> load_database(const Options &options) {
  if (options.mime_info) return system_mime_info(options);
  if (options.db.empty()) {
    // Only the text shows the database as written.
    if (options.print_db) return from_toml(std::string(builtin_types()), builtin_types_source);
    return compiled_builtin();
  }
  std::optional<CacheUse> use = options.lint ? std::nullopt : open_cache(options, "db " + options.db + "\n" + absolute(options.db));
  // Stamped before it is read: a change made meanwhile shows at the next run.
  if (use) use->stamp.add_file(absolute(options.db));
  return through_cache(use, [&] { return database_file(options); });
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
