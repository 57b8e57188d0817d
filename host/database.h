// A files-namespace database read from TOML: the attribute names it declares
// and its entries, in file order, each with a name, an optional MIME type and
// its attribute values held by a host::Namespace.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/namespace.h"

namespace host {

struct DatabaseEntry {
  std::string name;
  std::string mime;  // empty when the entry gives none
  int line = 0;      // where the entry's table starts
  Entry *entry = nullptr;
};

// Why a database was refused, and where: "file:line:column: reason".
struct DatabaseError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string reason;
  std::string message() const;
};

class Database {
 public:
  // Parses TOML text; source names the file in error reports.
  static std::variant<std::unique_ptr<Database>, DatabaseError> parse(std::string_view text,
                                                                      std::string source);
  // Reads and parses a file; an unreadable file is an error at line 0.
  static std::variant<std::unique_ptr<Database>, DatabaseError> load(const std::string &path);

  const std::string &source() const { return source_; }
  Namespace &space() { return space_; }
  const Namespace &space() const { return space_; }
  const std::vector<DatabaseEntry> &entries() const { return entries_; }
  // Null when no entry has that name.
  const DatabaseEntry *find(std::string_view name) const;

 private:
  explicit Database(std::vector<std::string> attributes, std::string source)
      : space_(std::move(attributes)), source_(std::move(source)) {}

  Namespace space_;
  std::string source_;
  std::vector<DatabaseEntry> entries_;
};

}  // namespace host
