/*
 * Starts one program with posix_spawn and blocks until it has ended. Two scope guards surround the
 * call: one carries the child's output and signal settings, the other makes this process ignore
 * the keyboard's interrupt signals. Both must be in place before the spawn, and the signals must
 * stay ignored until the wait is over.
 */
#include "platform/dos/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <kalvent/platform/fatal_error.h>

extern char** environ;

namespace kalvent::platform {

namespace {

// Saves the current handling of both signals and puts it back at the end of the scope, so handlers
// installed earlier survive. Signal handling belongs to the whole process, so other threads ignore
// them too.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_interrupt_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &saved_interrupt_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction saved_interrupt_ {};
  struct sigaction saved_quit_ {};
};

class SpawnSettings {
 public:
  explicit SpawnSettings(int output_fd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    if (output_fd >= 0) posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
    // Whatever we ignore or block, the child starts as a shell expects to.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number :
         {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
      sigaddset(&defaults, signal_number);
    }
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &unblocked);
    // The two sets count only with these flags. Without them the child would keep SIGINT and
    // SIGQUIT ignored, since ignored signals stay ignored across exec.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

void run_and_wait(std::vector<std::string> arguments, int output_fd) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const SpawnSettings settings(output_fd);
  const InterruptsIgnored interrupts_ignored;
  // What we wrote so far comes before what the child writes.
  std::fflush(stdout);
  pid_t child = 0;
  const int error =
      posix_spawn(&child, argv[0], settings.actions(), settings.attributes(), argv.data(), environ);
  // posix_spawn returns its error number and need not set errno.
  if (error != 0) fail_errno(error, arguments[0]);
  int status = 0;
  // A signal handler can cut the wait short; without the retry we would go on while the child
  // still runs.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace kalvent::platform
