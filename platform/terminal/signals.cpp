#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

namespace {

// Every signal whose default action ends the process, beside the real-time
// ones (SIGRTMIN to SIGRTMAX, known only at run time).
constexpr std::array kEndingSignals = {
    SIGINT,    SIGTERM, SIGHUP,    SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGUSR1,
    SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGTRAP, SIGSYS, SIGPOLL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr std::array kScreenSignals = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kSignalSlots = 65;
constexpr std::size_t kLeaveBytes = 128;

// What the handlers work from. Signal handlers reach only static storage;
// everything here is written before the handlers go in and read-only to them,
// except the two flags, which the main line sets in one store each.
struct SignalState {
  bool in_use = false;
  int tty_fd = -1;
  termios original{};
  termios screen_modes{};
  std::array<std::array<char, kLeaveBytes>, kShellRows> leave{};
  std::array<std::size_t, kShellRows> leave_size{};
  volatile sig_atomic_t shell_row = kAfterMessage;
  const SignalPicture* volatile picture = nullptr;
  std::array<char, 4096> picture_bytes{};
  int saved_stderr = -1;
  int wake_read = -1;
  int wake_write = -1;
  volatile sig_atomic_t armed = 0;
  std::array<struct sigaction, kSignalSlots> previous{};
  std::array<bool, kSignalSlots> installed{};
};

SignalState state;

// What woke the display travels in the byte itself, so that no event can
// fall between reading the pipe and clearing a flag.
constexpr char kResized = 'W';
constexpr char kContinued = 'C';

void wake(char event) {
  // A full pipe already wakes the reader.
  [[maybe_unused]] const ssize_t ignored = ::write(state.wake_write, &event, 1);
}

// Async-signal-safe: write, tcsetattr and dup2, and the picture's settle,
// which only copies bytes.
void restore_terminal() {
  int row = state.shell_row;
  // The picture drawn now is the memory's, which may reach below the last frame.
  if (row != kAfterMessage && row >= 0 && state.picture != nullptr) {
    row = std::clamp(state.picture->shell_row_now(), 1, kShellRows - 1);
  }
  if (row >= 0 && row < kShellRows) {
    // The too-small message stands where the picture was.
    if (row != kAfterMessage && state.picture != nullptr) {
      std::atomic_signal_fence(std::memory_order_acquire);
      for (int next = 0; next < kCells;) {
        const std::size_t size = state.picture->settle(next, state.picture_bytes);
        if (size == 0) break;
        write_all(state.tty_fd, std::string_view(state.picture_bytes.data(), size));
      }
    }
    const auto index = static_cast<std::size_t>(row);
    write_all(state.tty_fd, std::string_view(state.leave[index].data(), state.leave_size[index]));
  }
  ::tcsetattr(state.tty_fd, TCSANOW, &state.original);
  if (state.saved_stderr >= 0) ::dup2(state.saved_stderr, STDERR_FILENO);
}

template <typename Action>
void for_each_ending_signal(Action action) {
  for (const int signal : kEndingSignals) action(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kSignalSlots; ++signal) {
    action(signal);
  }
}

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&set](int signal) { sigaddset(&set, signal); });
  for (const int signal : kScreenSignals) sigaddset(&set, signal);
  return set;
}

void on_ending_signal(int signal) {
  const int saved_errno = errno;
  if (state.armed) {
    state.armed = 0;
    restore_terminal();
  }
  // Whatever the terminal's state, the program ends: its work files go.
  remove_work_files_now();
  // Raised again under the old disposition: it is blocked until this
  // handler returns, and then ends the program as it would have.
  ::sigaction(signal, &state.previous[signal], nullptr);
  ::raise(signal);
  errno = saved_errno;
}

// std::exit runs no destructor of the program's stack: the terminal is
// given back here, as a signal gives it back.
void on_exit() {
  if (state.armed) {
    state.armed = 0;
    restore_terminal();
  }
  remove_work_files_now();
}

void on_stop(int signal) {
  const int saved_errno = errno;
  const bool was_armed = state.armed != 0;
  if (was_armed) restore_terminal();
  struct sigaction ours {};
  ::sigaction(signal, &state.previous[signal], &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Stopped here; running again from this point after SIGCONT.
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(signal, &ours, nullptr);
  if (was_armed && state.armed) {
    if (state.saved_stderr >= 0) {
      const int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDERR_FILENO);
        ::close(null_fd);
      }
    }
    ::tcsetattr(state.tty_fd, TCSANOW, &state.screen_modes);
  }
  wake(kContinued);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  if (state.armed) ::tcsetattr(state.tty_fd, TCSANOW, &state.screen_modes);
  wake(kContinued);
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  wake(kResized);
  errno = saved_errno;
}

void install(int signal, void (*handler)(int), bool unless_ignored) {
  struct sigaction old {};
  ::sigaction(signal, nullptr, &old);
  // A signal the caller chose to ignore (nohup) stays ignored.
  if (unless_ignored && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals();
  action.sa_flags = SA_RESTART;
  state.previous[signal] = old;
  state.installed[signal] = true;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminalSignals::TerminalSignals(const EmergencyRestore& restore) {
  if (state.in_use) throw std::logic_error("terminal signals installed twice");
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) fail_errno(errno);
  static const bool exit_restores = std::atexit(on_exit) == 0;
  if (!exit_restores) fail_errno(ENOMEM);
  state.in_use = true;
  state.wake_read = pipe_fds[0];
  state.wake_write = pipe_fds[1];
  state.tty_fd = restore.tty_fd;
  state.original = restore.original;
  state.screen_modes = restore.screen_modes;
  for (std::size_t row = 0; row < state.leave.size(); ++row) {
    // Too long a record would end in the middle of a control sequence.
    const bool fits = row < restore.leave.size() && restore.leave[row].size() <= kLeaveBytes;
    state.leave_size[row] = fits ? restore.leave[row].size() : 0;
    if (fits)
      std::copy_n(restore.leave[row].begin(), state.leave_size[row], state.leave[row].begin());
  }
  state.shell_row = kAfterMessage;
  state.picture = nullptr;
  state.saved_stderr = restore.saved_stderr;
  state.installed.fill(false);
  state.armed = 1;
  for_each_ending_signal([](int signal) { install(signal, on_ending_signal, true); });
  install(SIGTSTP, on_stop, true);
  install(SIGCONT, on_continue, false);
  install(SIGWINCH, on_resize, false);
}

TerminalSignals::~TerminalSignals() {
  state.armed = 0;
  for (int signal = 0; signal < kSignalSlots; ++signal) {
    if (state.installed[signal]) ::sigaction(signal, &state.previous[signal], nullptr);
  }
  state.installed.fill(false);
  state.picture = nullptr;
  ::close(state.wake_read);
  ::close(state.wake_write);
  state.wake_read = state.wake_write = -1;
  state.in_use = false;
}

void TerminalSignals::arm(bool armed) { state.armed = armed ? 1 : 0; }

void TerminalSignals::set_shell_row(int row) { state.shell_row = row; }

void TerminalSignals::set_picture(const SignalPicture* picture) { state.picture = picture; }

int TerminalSignals::wake_fd() const { return state.wake_read; }

TerminalSignals::Events TerminalSignals::take_events() {
  Events events;
  std::array<char, 64> bytes;
  ssize_t n = 0;
  while ((n = ::read(state.wake_read, bytes.data(), bytes.size())) > 0 ||
         (n < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == kResized) events.resized = true;
      if (bytes[i] == kContinued) events.continued = true;
    }
  }
  return events;
}

}  // namespace kalvent::platform
