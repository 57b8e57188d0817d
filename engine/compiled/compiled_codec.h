// A database in its compiled form: every entry as the reader left it (its
// names, place in the tree, attribute values and parsed description) and the
// word tables, as plain bytes that read back into the same database with no
// TOML or XML to parse, only bounds and consistency checks. The built-in
// database is compiled so at build time; --db and --mime-info keep theirs in
// a cache (compiled_cache.h).
#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/database/database.h"

namespace host {

std::string encode_database(const Database &db);

// The database, or null when the bytes are not one encode_database made:
// cut short, a count past the end, a parent that is not an earlier entry, a
// read or word table that does not exist. Whatever the bytes, it never
// reads past them and never gives a database the engine could not use.
std::unique_ptr<Database> decode_database(std::span<const unsigned char> bytes);

}  // namespace host
