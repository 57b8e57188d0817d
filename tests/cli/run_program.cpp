/*
 * Forks a child whose standard streams are temporary files rather than pipes, so the parent can
 * wait first and read the results afterwards, however much the child writes. Parent and child
 * share each file's offset, which is why the input is rewound before the fork and the outputs
 * after the wait. The child applies the options in a fixed order that ends in execv.
 */
#include "tests/cli/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace cli_test {
namespace {

std::string slurp(std::FILE *file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  // Appending by count keeps zero bytes in the output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

Outcome run(const std::string &program, const std::vector<std::string> &args, const RunOptions &how) {
  std::FILE *in = std::tmpfile();
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  Outcome outcome;
  if (in == nullptr || out == nullptr || err == nullptr) {
    outcome.err = "cannot make temporary files";
    return outcome;
  }
  std::fwrite(how.input.data(), 1, how.input.size(), in);
  std::fflush(in);
  std::rewind(in);

  // Borrows the strings' own storage, and has to end in a null pointer for execv.
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const auto &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(in), STDIN_FILENO);
    if (how.close_stdout) {
      close(STDOUT_FILENO);
    } else if (!how.stdout_path.empty()) {
      // Opened before the chdir, so a relative path is taken from the parent's directory; without
      // O_CREAT the file must already exist.
      const int fd = open(how.stdout_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(127);
      dup2(fd, STDOUT_FILENO);
    } else {
      dup2(fileno(out), STDOUT_FILENO);
    }
    dup2(fileno(err), STDERR_FILENO);
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(127);
    for (const auto &[name, value] : how.environment) setenv(name.c_str(), value.c_str(), 1);
    // Groups go first: once setuid has given up root, setgroups and setgid would be refused.
    if (how.unprivileged && geteuid() == 0) {
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(cannot_drop_privileges);
    }
    if (how.address_space != 0) {
      const rlimit limit{how.address_space, how.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (how.open_files != 0) {
      rlimit limit{};
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
      limit.rlim_cur = how.open_files;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    // A run that blocks for good is a fault; the watchdog turns it into a
    // failure instead of a hung suite. No healthy run comes near it.
    alarm(600);
    // Returns only on failure; _exit then ends the child without flushing stdio buffers copied
    // from the parent.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  outcome.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::fclose(in);
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

Outcome classify(const std::vector<std::string> &args, const RunOptions &how) { return run(FNS_CLASSIFY, args, how); }

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace cli_test
