// Loading fns_mgr.so as the host engine does: dlopen, look up init_mgr and
// cookie_name_tab by name, and reach the four operations only through the
// table init_mgr hands over.
#pragma once

#include <cstdint>
#include <string>

namespace host {

using build_fn = int32_t (*)(void *ns, void *entry, void **block, int32_t *length);
using match_fn = int32_t (*)(int32_t argc, void **argv, void *unused, void *block, void *result,
                             void **result_slot);
using get_entry_cookie_fn = int32_t (*)(void *ns, void *entry, char **cookie);
using match_entry_cookie_fn = int32_t (*)(void *ns, const char *cookie, void *entry);
using cookie_table = const char *(*)[3];

class Module {
 public:
  // Loads the module at path; loaded() tells whether it worked, error() why not.
  explicit Module(const std::string &path);
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  bool loaded() const { return table_ != nullptr; }
  const std::string &error() const { return error_; }

  int32_t count() const { return count_; }
  void **table() const { return table_; }
  cookie_table cookie_names() const { return cookie_names_; }

  build_fn build() const { return reinterpret_cast<build_fn>(table_[0]); }
  match_fn match() const { return reinterpret_cast<match_fn>(table_[1]); }
  get_entry_cookie_fn get_entry_cookie() const { return reinterpret_cast<get_entry_cookie_fn>(table_[2]); }
  match_entry_cookie_fn match_entry_cookie() const {
    return reinterpret_cast<match_entry_cookie_fn>(table_[3]);
  }

 private:
  void *handle_ = nullptr;
  void **table_ = nullptr;
  int32_t count_ = 0;
  cookie_table cookie_names_ = nullptr;
  std::string error_;
};

}  // namespace host
