// A fuzzer's own checks: a broken expectation is a crash, so that libFuzzer
// keeps the input that broke it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
  std::abort();
}

inline void require(bool condition, const char *what) {
  if (!condition) fail(what);
}

}  // namespace fuzz
