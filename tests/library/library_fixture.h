// A classifier opened for a test, and the files the library's tests
// classify, made in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fns_classify.h"

namespace library_test {

struct ClassifierCloser {
  void operator()(fns_classifier *c) const { fns_classifier_close(c); }
};
struct ResultFreer {
  void operator()(fns_result *r) const { fns_result_free(r); }
};
using Classifier = std::unique_ptr<fns_classifier, ClassifierCloser>;
using Result = std::unique_ptr<fns_result, ResultFreer>;

// Opens the built-in database with flags; fails the test when it cannot.
Classifier open_builtin(unsigned flags);
Result new_result();

// A folder of files of many kinds (text, empty, a script, C source, binary
// data, gzip data, PNG, an ELF program, a directory, links good and broken,
// a name that does not exist, /dev/null), removed at the end.
class Files {
 public:
  Files();
  ~Files();
  const std::string &dir() const { return dir_; }
  // The paths to classify, in a fixed order.
  const std::vector<std::string> &paths() const { return paths_; }
  // The regular files among them, with their bytes.
  struct Regular {
    std::string path;
    std::string bytes;
  };
  const std::vector<Regular> &regular() const { return regular_; }

 private:
  std::string dir_;
  std::vector<std::string> paths_;
  std::vector<Regular> regular_;
};

}  // namespace library_test
