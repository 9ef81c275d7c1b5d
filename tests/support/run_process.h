// Runs a program in a child process and collects what it wrote; and the
// rule for every process a test starts: it runs in a process group of its
// own, which is killed on every way out of the test, and it dies with the
// test process, so that nothing is left to hold ctest's output open.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace kalvent::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  rlim_t file_size_limit = RLIM_INFINITY;
  bool as_nobody = false;  // drop root, so file permissions apply
};

// fork() for a test: the child leads a process group of its own and gets
// SIGKILL when the test process dies, even by a kill that runs no
// destructor (a ctest timeout).
inline pid_t fork_test_child() {
  const pid_t test = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have died before the line above took effect.
    if (::getppid() != test) ::_exit(126);
  } else if (child > 0) {
    // Either side may come first; a child that has run exec already refuses.
    ::setpgid(child, 0);
  }
  return child;
}

// Kills the child's group, whatever is still in it, and reaps the child.
// The child is left a zombie until its group is killed, so that the group's
// number cannot have passed to another process.
inline int end_test_child(pid_t child, bool wait_first = true) {
  if (child <= 0) return -1;
  siginfo_t ended{};
  if (wait_first) {
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
  }
  ::kill(-child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A started child whose group goes when this goes out of scope, so that a
// failed assertion leaves nothing running.
class TestChild {
 public:
  explicit TestChild(pid_t pid) : pid_(pid) {}
  ~TestChild() { end_test_child(pid_, false); }
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;
  pid_t pid() const { return pid_; }
  // The child's status once it has ended of itself; its group is ended then.
  bool ended(int& status) {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_) {
      return false;
    }
    status = end_test_child(std::exchange(pid_, -1), false);
    return true;
  }

 private:
  pid_t pid_ = -1;
};

inline ProcessResult run_process(const std::vector<std::string>& arguments,
                                 const ProcessOptions& options = {}) {
  const auto out_path =
      std::filesystem::temp_directory_path() / ("kalvent-out-" + std::to_string(::getpid()));
  const auto err_path =
      std::filesystem::temp_directory_path() / ("kalvent-err-" + std::to_string(::getpid()));
  const pid_t child = fork_test_child();
  if (child == 0) {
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
      if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        ::_exit(125);
      // Changing the user clears the death signal.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const int status = end_test_child(child);
  ProcessResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

}  // namespace kalvent::testing
