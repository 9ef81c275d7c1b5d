// Kills a routine at one of its system calls: the routine runs in a traced
// child, which gets SIGKILL as it enters its n-th system call, before the
// call does anything. A kill loop first counts a routine's calls, then kills
// it at call 1, 2, ... or at random ones, and looks at what it left.
#pragma once

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "run_process.h"

namespace kalvent::testing {

struct KillOutcome {
  bool killed = false;     // false: the routine ended before its n-th call
  int exit_status = -1;    // the child's status when it ended of itself
  std::int64_t calls = 0;  // the calls it entered
  long call_number = -1;   // when killed: the call it was entering (SYS_...)
};

// Runs `routine` in a child and kills it as it enters system call `n`
// (counted from 1 once the routine starts); n = 0 lets it run to its end,
// which counts its calls. The routine may exec a program, whose calls then
// count on. The child ends with _exit(0) after the routine, so
// nothing of the test process runs in it afterwards; a fatal error or any
// exception ends it with status 1.
template <typename Routine>
KillOutcome kill_at_call(std::int64_t n, Routine&& routine) {
  const pid_t child = fork_test_child();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    // Not raise(), which makes calls of its own after the stop.
    ::syscall(SYS_kill, ::getpid(), SIGSTOP);
    try {
      std::forward<Routine>(routine)();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  KillOutcome outcome;
  int status = 0;
  ::waitpid(child, &status, 0);  // the SIGSTOP before the routine
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
  int pass_signal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(std::intptr_t{pass_signal}));
    pass_signal = 0;
    if (::waitpid(child, &status, 0) < 0 && errno != EINTR) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && ++outcome.calls == n) {
        outcome.call_number = static_cast<long>(info.entry.nr);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        outcome.killed = true;
        break;
      }
    } else if (status >> 16 == 0) {
      pass_signal = WSTOPSIG(status);  // a signal for the child, not an event of the trace
    }
  }
  if (!outcome.killed && WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  ::kill(-child, SIGKILL);  // anything the routine started
  return outcome;
}

// The calls to kill at: every call when there are at most `trials`, else
// `trials` of them drawn at random (a fixed seed, so a failure repeats),
// always with the first and the last.
inline std::vector<std::int64_t> calls_to_kill_at(std::int64_t total, std::int64_t trials,
                                                  std::uint32_t seed = 1) {
  std::vector<std::int64_t> calls;
  if (total <= trials) {
    for (std::int64_t n = 1; n <= total; ++n) calls.push_back(n);
    return calls;
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> pick(1, total);
  calls = {1, total};
  while (static_cast<std::int64_t>(calls.size()) < trials) calls.push_back(pick(random));
  return calls;
}

// The trials of a kill loop: `in_ci` unless KALVENT_KILL_TRIALS asks for
// more (bench/kill_loops.sh runs the loops with the full count).
inline std::int64_t kill_trials(std::int64_t in_ci) {
  const char* asked = std::getenv("KALVENT_KILL_TRIALS");
  return asked != nullptr && std::atoll(asked) > 0 ? std::atoll(asked) : in_ci;
}

}  // namespace kalvent::testing
