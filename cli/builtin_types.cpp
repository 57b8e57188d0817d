/*
 * Keeps the database's text in the program as bytes, handed out as a view without a copy, and
 * decodes its compiled form into a new database at each call.
 */
#include "cli/builtin_types.h"

#include "engine/compiled/builtin_key.h"
#include "engine/compiled/compiled_codec.h"
#include "engine/compiled/compiled_file.h"

namespace cli {
namespace {

constexpr unsigned char types_toml[] = {
#include "builtin_types.inc"
};

}  // namespace

std::string_view builtin_types() { return {reinterpret_cast<const char *>(types_toml), sizeof types_toml}; }

std::unique_ptr<host::Database> builtin_database() {
  const auto blocks = host::read_compiled_file(builtin_compiled(), host::ChecksumUse::part_of_program);
  // Blocks stored under another key are turned down before any decoding.
  if (!blocks || blocks->key != host::builtin_key) return nullptr;
  return host::decode_database(blocks->database);
}

}  // namespace cli
