// An entry as a program makes it, before it is a database entry: what a
// [[entry]] table of the TOML database says, key by key. The shared-mime-info
// conversion makes these; the database assembles them, or writes them as
// TOML, which reads back into the same entries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/database.h"

namespace host {

struct EntryDefinition {
  std::string name;    // unique
  std::string kind;    // empty: the name
  std::string mime;    // empty: none
  std::string parent;  // empty: refines nothing; else an earlier entry's name
  bool gate = false;
  Content content = Content::any;
  int32_t range = 0;
  std::vector<std::pair<std::string, std::string>> attributes;  // in the order written
  std::string comment;  // written as '#' lines before the entry's table
};

// The entries as a TOML database: the five files attributes, then one
// [[entry]] table each, after the header's comment lines. lines, when
// given, receives the line each entry's table starts on; with text false
// only the lines are worked out (the text returned is empty).
std::string write_toml(const std::vector<EntryDefinition> &entries, const std::string &header,
                       std::vector<int> *lines = nullptr, bool text = true);

}  // namespace host
