#include "engine/host/module.h"

#include <dlfcn.h>

#include <cstdlib>

namespace host {

Module::Module(const std::string &path) {
  // dlopen takes a name without a '/' for a library to look for in the
  // system's library paths; a module path always names a file, so a bare
  // file name is the one in the current directory.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  auto init = reinterpret_cast<fns_init_mgr_fn>(dlsym(handle_, "init_mgr"));
  cookie_names_ = reinterpret_cast<cookie_table>(dlsym(handle_, "cookie_name_tab"));
  if (init == nullptr || cookie_names_ == nullptr) {
    error_ = path + ": not a files-namespace manager (init_mgr or cookie_name_tab missing)";
    return;
  }
  start(init, path);
}

Module::Module(fns_init_mgr_fn init, cookie_table cookie_names) : cookie_names_(cookie_names) {
  start(init, "the linked-in module");
}

void Module::start(fns_init_mgr_fn init, const std::string &name) {
  void **table = nullptr;
  if (init(&count_, &table) != FNS_INIT_OK || count_ < FNS_OPERATION_COUNT) {
    error_ = name + ": init_mgr failed";
    std::free(table);
    return;
  }
  table_ = table;
}

Module::~Module() {
  std::free(table_);
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace host
