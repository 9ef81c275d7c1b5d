// Runs a program in a child process and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kalvent::testing {

// A status above 128 stands for a signal: 137 means signal 9. The child itself uses 125 when it
// cannot drop root and 127 when the program cannot be started.
struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // RLIM_INFINITY leaves the inherited limit as it is. Any other value also bounds the files that
  // catch the output.
  rlim_t file_size_limit = RLIM_INFINITY;
  bool as_nobody = false;  // drop root, so file permissions apply
};

// Waits for the program to end before it reads the output. The first argument is the program's
// path, which execv does not look up in PATH, so the list must not be empty.
inline ProcessResult run_process(const std::vector<std::string>& arguments,
                                 const ProcessOptions& options = {}) {
  // Named before the fork, so parent and child agree on the path. The name depends only on the
  // parent's process id, so calls within one process must not overlap.
  const auto out_path =
      std::filesystem::temp_directory_path() / ("kalvent-out-" + std::to_string(::getpid()));
  const auto err_path =
      std::filesystem::temp_directory_path() / ("kalvent-err-" + std::to_string(::getpid()));
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened while still root, so the later change of user cannot stop the output from being
    // caught.
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(out, 1);
    ::dup2(err, 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (options.file_size_limit != RLIM_INFINITY) {
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.as_nobody && ::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      // The group goes first: once the user id is given up, the process may no longer change its
      // group.
      if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        ::_exit(125);
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProcessResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

}  // namespace kalvent::testing
