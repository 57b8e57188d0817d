// Loading fns_mgr.so as the host engine does: dlopen, look up init_mgr and
// cookie_name_tab by name, and reach the four operations only through the
// table init_mgr hands over.
#pragma once

#include <cstdint>
#include <string>

#include "fns_mgr.h"

namespace host {

// The operations' types as the module's public header gives them.
using build_fn = fns_build_fn;
using match_fn = fns_match_fn;
using get_entry_cookie_fn = fns_get_entry_cookie_fn;
using match_entry_cookie_fn = fns_match_entry_cookie_fn;
using cookie_table = const char *(*)[FNS_COOKIE_COLUMNS];

class Module {
 public:
  // Loads the module at path; loaded() tells whether it worked, error() why not.
  explicit Module(const std::string &path);
  // The module linked into this program or library instead of loaded: its
  // init_mgr and cookie table, reached as the loaded module's are. Its host
  // calls then bind at link time to the ones linked beside it, so that the
  // program needs to export nothing.
  Module(fns_init_mgr_fn init, cookie_table cookie_names);
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  bool loaded() const { return table_ != nullptr; }
  const std::string &error() const { return error_; }

  int32_t count() const { return count_; }
  void **table() const { return table_; }
  cookie_table cookie_names() const { return cookie_names_; }

  build_fn build() const { return reinterpret_cast<build_fn>(table_[FNS_SLOT_BUILD]); }
  match_fn match() const { return reinterpret_cast<match_fn>(table_[FNS_SLOT_MATCH]); }
  get_entry_cookie_fn get_entry_cookie() const {
    return reinterpret_cast<get_entry_cookie_fn>(table_[FNS_SLOT_GET_ENTRY_COOKIE]);
  }
  match_entry_cookie_fn match_entry_cookie() const {
    return reinterpret_cast<match_entry_cookie_fn>(table_[FNS_SLOT_MATCH_ENTRY_COOKIE]);
  }

 private:
  void start(fns_init_mgr_fn init, const std::string &name);
  void *handle_ = nullptr;
  void **table_ = nullptr;
  int32_t count_ = 0;
  cookie_table cookie_names_ = nullptr;
  std::string error_;
};

}  // namespace host
