// Where a fuzzer's own findings go. run.sh passes -close_fd_mask=2 so that
// the module's diagnostics do not flood the log, which also silences stderr;
// a copy of it taken in LLVMFuzzerInitialize, before libFuzzer closes it,
// keeps the fuzzer's reports in the log. Texts are escaped, so that a
// pattern with control bytes, zero bytes excepted, reads as it was.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

inline int &report_fd() {
  static int fd = 2;
  return fd;
}

// Called from LLVMFuzzerInitialize.
inline void keep_report_channel() {
  const int copy = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) report_fd() = copy;
}

// A text in double quotes, with '"', '\' and every byte outside printable
// ASCII escaped.
inline std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out + "\"";
}

inline void report(const std::string &line) {
  const std::string text = std::string(program_invocation_short_name) + ": " + line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(report_fd(), text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A disagreement with the reference: both answers, then a crash, so that
// libFuzzer keeps the input.
[[noreturn]] inline void disagreement(const char *what, std::string_view pattern, std::string_view name, int module,
                                      int reference) {
  report(std::string("DISAGREEMENT (") + what + "): pattern " + escaped(pattern) + " name " + escaped(name) +
         ": module " + std::to_string(module) + ", reference " + std::to_string(reference));
  std::abort();
}

}  // namespace fuzz
