// A shared-mime-info database turned into entries for the module, in the
// order that gives the answer of the document's recommended checking order:
//
//   1. name patterns, by weight, then by length (the longest first), each
//      naming its type; where patterns of the same weight and length and of
//      different types can match one name, the first one's entry refines the
//      choice by magic: its children are every magic rule in priority order,
//      naming the pattern's type that is that rule's type or a subclass of
//      it, or else the first pattern's type; then, for text, the first type
//      that is a text/plain;
//   2. magic rules, by priority (the highest first), then by type name, each
//      alternative top-level match an entry, nested matches below it (a
//      match with nested ones is a gate: one of them must pass too);
//   3. text as text/plain, the rest as application/octet-stream (empty files
//      stay empty).
//
// An entry that one written before would take every file of (a pattern
// spelt as an earlier one, the same match twice under one pattern) is not
// written. What cannot be expressed is left out and reported, type by type.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/database/database.h"
#include "engine/database/entry_definition.h"
#include "engine/mimeinfo/mime_info.h"

namespace host {

struct MimeRefusal {
  std::string type;
  MimeSource where;
  std::string reason;
};

struct MimeConversion {
  std::vector<EntryDefinition> entries;
  std::vector<MimeRefusal> refusals;  // by type, in the order the types were read
  std::size_t types = 0;
  std::size_t complete = 0;  // types imported with all their rules
  std::string header;        // what the TOML's first comment lines say

  // The database as TOML text, which --db reads into the same entries.
  std::string toml() const;
  // The database itself, with each entry's line in that text (which toml,
  // when given, receives).
  std::variant<std::unique_ptr<Database>, DatabaseError> database(std::string source,
                                                                  std::string *toml = nullptr) const;
};

MimeConversion convert_mime_info(const MimeInfo &info);

}  // namespace host
