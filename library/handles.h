// What the C handles hold: a classifier is the database, the linked-in
// module and the engine built over them, with the command's options the
// flags stand for; a result is one caller's workspace and answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/read/look.h"
#include "engine/database/database.h"
#include "engine/engine.h"
#include "engine/host/module.h"
#include "fns_classify.h"

struct fns_classifier {
  // In this order: the engine refers to the database and the module.
  std::unique_ptr<host::Database> db;
  std::unique_ptr<host::Module> module;
  std::vector<bool> left_out;
  std::unique_ptr<host::Engine> engine;
  // How files are looked at (output json whenever the encoding is wanted,
  // which is how the looking side is told to work it out).
  cli::Options looking;
  // What fns_result_text writes.
  cli::Options text;
  // The --json record's options.
  cli::Options json;
  bool encoding = false;
};

struct fns_result {
  cli::Workspace work;
  bool holds = false;
  bool error = false;
  bool unreadable = false;
  bool encoded = false;     // the encoding was worked out
  bool json_given = false;  // the record was written
  int error_number = 0;     // FNS_ERROR_FILE: the system's error number
  std::string description, mime, encoding, text, json;
  // Clears the answers, keeping every buffer's size.
  void clear() {
    holds = error = unreadable = encoded = json_given = false;
    error_number = 0;
    description.clear();
    mime.clear();
    encoding.clear();
    text.clear();
    json.clear();
  }
};
