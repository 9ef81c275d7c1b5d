// Checks that must run in a process of their own: as an ordinary user (root
// may write any file) or under a file-size limit.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_process.h"

namespace kalvent::testing {

// Runs a check in a forked child and returns what it reports, "" when it
// found nothing wrong. `prepare` may change the child's limits or drop root.
inline std::string in_child(const std::function<void()>& prepare,
                            const std::function<std::string()>& check) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = fork_test_child();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(report[0]);
    std::string result;
    try {
      prepare();
      result = check();
    } catch (const std::exception& error) {
      result = std::string("unexpected: ") + error.what();
    }
    const ssize_t written = ::write(report[1], result.data(), result.size());
    ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string result;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  ::close(report[0]);
  const int status = end_test_child(child);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child ended abnormally)";
  return result;
}

// Gives the directory to nobody and becomes nobody, when running as root.
inline void become_ordinary_user(const std::filesystem::path& directory) {
  if (::geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  if (::chown(directory.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 ||
      ::setuid(kNobody) != 0) {
    throw std::runtime_error("cannot drop root");
  }
}

// Runs each job in a process of its own, all at once; "" when all ended well.
inline std::string in_processes(const std::vector<std::function<void()>>& jobs) {
  std::vector<pid_t> children;
  for (const auto& job : jobs) {
    const pid_t child = fork_test_child();
    if (child == 0) {
      int status = 0;
      try {
        job();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "child: %s\n", error.what());
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(child);
  }
  std::string failures;
  for (const pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failures += "a child failed; ";
    }
  }
  return failures;
}

inline void limit_file_size(rlim_t bytes) {
  // Without this the kernel ends the process instead of failing the write.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no setrlimit");
}

}  // namespace kalvent::testing
