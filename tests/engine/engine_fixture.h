// What the engine's tests share: the module loaded from the build, and a
// database made from the text of its entries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "engine/database/database.h"
#include "engine/host/module.h"

namespace host_test {

inline host::Module &module() {
  static host::Module loaded{FNS_MODULE_PATH};
  return loaded;
}

// The files namespace's attributes, any extra ones (quoted, comma first),
// then the entries; null, and a failure, when the text does not read.
inline std::unique_ptr<host::Database> database(const std::string &entries, const std::string &extra_attributes = "",
                                                const std::string &file = "test.toml") {
  auto result = host::Database::parse(
      "attributes = ['FNS_FILENAME', 'FNS_MAGIC_OFFSET', 'FNS_MAGIC_TYPE', 'FNS_MAGIC_MASK', 'FNS_MAGIC_MATCH'" +
          extra_attributes + "]\n" + entries,
      file);
  if (auto *error = std::get_if<host::DatabaseError>(&result)) {
    ADD_FAILURE() << error->message();
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<host::Database>>(result));
}

}  // namespace host_test
