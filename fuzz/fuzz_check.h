// A fuzzer's own checks: a broken expectation is a crash, so that libFuzzer
// keeps the input that broke it, and its message reaches the log.
#pragma once

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_report.h"

namespace fuzz {

[[noreturn]] inline void fail(const char *what) {
  report(std::string("CHECK FAILED: ") + what);
  std::abort();
}

inline void require(bool condition, const char *what) {
  if (!condition) fail(what);
}

}  // namespace fuzz
