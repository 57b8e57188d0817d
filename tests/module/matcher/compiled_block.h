// A name-only entry built by the module's own build, for tests that call
// match directly: the block as the host would keep it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/host/namespace.h"
#include "module/manager/operations.h"

namespace fns_test {

class compiled_block {
 public:
  explicit compiled_block(const std::string &pattern) : ns_(host::files_attributes()) {
    host::Entry &entry = ns_.add_entry("entry");
    ns_.set(entry, "FNS_FILENAME", pattern);
    void *block = nullptr;
    result_ = fns::build(&ns_, &entry, &block, &length_);
    block_.reset(block);
  }
  bool built() const { return result_ == 0; }
  int32_t length() const { return length_; }
  void *block() const { return block_.get(); }

  // match with a count of 1: 0 when the name passes.
  int32_t match(const std::string &name) const {
    void *argv[3] = {const_cast<char *>(name.c_str()), nullptr, nullptr};
    int value = 0;
    void *slot = nullptr;
    return fns::match(1, argv, nullptr, block_.get(), &value, &slot);
  }

 private:
  struct free_deleter {
    void operator()(void *p) const { std::free(p); }
  };
  host::Namespace ns_;
  int32_t result_ = -1;
  int32_t length_ = 0;
  std::unique_ptr<void, free_deleter> block_;
};

}  // namespace fns_test
