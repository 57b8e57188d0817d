// The types database a classifier is opened with, read without a word to any
// stream: a failure comes back as its message.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "engine/database/database.h"
#include "fns_classify.h"

namespace library {

struct DatabaseFailure {
  std::string message;
};

std::variant<std::unique_ptr<host::Database>, DatabaseFailure> open_database(fns_database choice, const char *path);

}  // namespace library
