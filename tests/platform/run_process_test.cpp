// The processes a test starts end with it: what a child leaves in its group
// on the way out of run_process, the child itself when the test process
// dies, and the tmux server of a pane. Each check runs in a process that
// adopts orphans, so that it can wait for the processes it asks about.
#include "run_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "in_child.h"
#include "kill_at_call.h"
#include "temp_dir.h"
#include "tmux_pane.h"

namespace kalvent::testing {
namespace {

void adopt_orphans() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("no subreaper");
}

// How a process adopted by us ended: "" when it was killed, or when it saw
// its test process gone before it could ask to die with it (fork_test_child
// then ends it at once, with 126).
std::string killed(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "not adopted";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) return "";
  return "it ran to its end";
}

// A stand-in for a test process that starts something, tells its number
// and is then killed, running no destructor; the number it told.
pid_t killed_test_process(const std::function<pid_t()>& start) {
  int told[2];
  if (::pipe(told) != 0) throw std::runtime_error("no pipe");
  const pid_t test = ::fork();
  if (test == 0) {
    const std::string number = std::to_string(start()) + "\n";
    if (::write(told[1], number.data(), number.size()) != static_cast<ssize_t>(number.size()))
      ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(told[1]);
  std::string number;
  char c = 0;
  while (::read(told[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(told[0]);
  ::kill(test, SIGKILL);
  ::waitpid(test, nullptr, 0);
  return std::stoi(number);
}

TEST(TestChildren, WhatAChildLeavesInItsGroupIsKilledWithIt) {
  const std::string report = in_child(adopt_orphans, [] {
    const ProcessResult result = run_process({"/bin/sh", "-c", "/bin/sleep 30 & echo $!"});
    return killed(std::stoi(result.out));
  });
  EXPECT_EQ(report, "");
}

TEST(TestChildren, AChildDiesWithTheTestProcess) {
  const std::string report = in_child(adopt_orphans, [] {
    return killed(killed_test_process([] {
      const pid_t child = fork_test_child();
      if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      return child;
    }));
  });
  EXPECT_EQ(report, "");
}

// The server ends, and the program in its pane with it, before that
// program could finish.
TEST(TestChildren, ATmuxServerEndsWithTheTestProcess) {
  if (find_tmux().empty()) GTEST_SKIP() << "tmux is not installed";
  const ScopedTempDir dir;
  const auto finished = dir.path() / "finished";
  const std::string report = in_child(adopt_orphans, [&] {
    const pid_t server = killed_test_process([&] {
      // Kept to the kill, as a test's own would be.
      const auto* pane = new TmuxPane(dir.path(), "");
      pane->start("/bin/sleep 30; touch " + finished.string(), 80, 25);
      return std::stoi(pane->run({"display-message", "-p", "#{pid}"}).out);
    });
    if (::waitpid(server, nullptr, 0) != server) return std::string("not adopted");
    return std::filesystem::exists(finished) ? std::string("it ran to its end") : std::string();
  });
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace kalvent::testing

// Each write is one call: killed at a call, a routine leaves exactly the
// writes before it.
TEST(KillAtCall, AKillAtCallNLeavesTheCallsBeforeIt) {
  kalvent::testing::ScopedTempDir dir;
  const auto write_three = [] {
    const int fd = ::open("f", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (const char* piece : {"a", "b", "c"}) {
      if (::write(fd, piece, 1) != 1) ::_exit(3);
    }
    ::close(fd);
  };
  const auto whole = kalvent::testing::kill_at_call(0, write_three);
  ASSERT_FALSE(whole.killed);
  EXPECT_EQ(whole.exit_status, 0);
  EXPECT_EQ(kalvent::testing::read_file("f"), "abc");
  // The calls are the open, three writes and the close, then the exit.
  ASSERT_GE(whole.calls, 5);
  std::string left;
  for (std::int64_t n = 1; n <= 4; ++n) {
    std::filesystem::remove("f");
    ASSERT_TRUE(kalvent::testing::kill_at_call(n, write_three).killed);
    left += kalvent::testing::read_file("f") + "|";
  }
  EXPECT_EQ(left, "||a|ab|");
}
