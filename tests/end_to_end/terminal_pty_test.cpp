// The terminal backend on a pseudo-terminal: the demo program runs on the
// slave side, the test holds the master, sends signals, keys and resizes,
// and reads the terminal modes back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/codepage/cp437.h"
#include "platform/terminal/session.h"
#include "programs/terminal_demo_picture.h"
#include "temp_dir.h"
#include "terminal_model.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {
namespace {

constexpr const char* kClear = "\x1b[H\x1b[2J";  // xterm's clear

termios cooked_modes() {
  termios modes{};
  modes.c_iflag = ICRNL | IXON | BRKINT;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = 034;
  modes.c_cc[VERASE] = 0177;
  modes.c_cc[VKILL] = 025;
  modes.c_cc[VEOF] = 4;
  modes.c_cc[VSUSP] = 032;
  modes.c_cc[VMIN] = 1;
  cfsetispeed(&modes, B38400);
  cfsetospeed(&modes, B38400);
  return modes;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The child starts as a program started from a shell prompt does: default
// signal dispositions (a test run in the background has SIGINT and SIGQUIT
// ignored, and the demo would keep them ignored), nothing blocked.
void default_signals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

class DemoOnPty : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  void start(const char* mode, int columns = 80, int rows = 25) {
    termios modes = start_modes_;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = ::forkpty(&master_, nullptr, &modes, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      default_signals();
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::setenv("TERM", "xterm", 1);
      ::execl(KALVENT_TERMINAL_DEMO, KALVENT_TERMINAL_DEMO, "ready", mode, nullptr);
      ::_exit(127);
    }
  }

  // Reads what the program wrote; it must never block on a full terminal.
  void pump() {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) return;
    char bytes[4096];
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
    if (n > 0) {
      output_.append(bytes, static_cast<std::size_t>(n));
    } else {
      // Nobody has the terminal open any more; wait a little for the end.
      ::poll(nullptr, 0, 20);
    }
  }

  // What an ended program left in the terminal: readable until the end
  // of the terminal's own buffer, which shows as an error.
  void drain() {
    char bytes[4096];
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, 1000) > 0) {
      const ssize_t n = ::read(master_, bytes, sizeof bytes);
      if (n <= 0) break;
      output_.append(bytes, static_cast<std::size_t>(n));
    }
  }

  // A bounded number of reads; the outcome never depends on the speed.
  template <typename Check>
  bool pump_until(Check check) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (check()) return true;
      pump();
    }
    return check();
  }

  // The demo as a job of a shell-like leader, in a process group of its
  // own in the foreground, so that a stop signal does stop it (a process
  // group without a parent in the session would ignore it). The leader
  // exits with the demo's status, 128 + the signal for a signal.
  void start_as_job(const char* mode) {
    termios modes = start_modes_;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = ::forkpty(&master_, nullptr, &modes, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      default_signals();
      const pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::setenv("TERM", "xterm", 1);
        ::execl(KALVENT_TERMINAL_DEMO, KALVENT_TERMINAL_DEMO, "ready", mode, nullptr);
        ::_exit(127);
      }
      int status = 0;
      while (::waitpid(job, &status, 0) != job) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }
  pid_t ready_pid() const { return std::stoi(read_file(dir_.path() / "ready")); }
  static bool stopped(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && stat.substr(end_of_name + 2, 1) == "T";
  }

  bool ready() const { return std::filesystem::exists(dir_.path() / "ready"); }
  void wait_ready() {
    ASSERT_TRUE(pump_until([&] { return ready(); })) << "no picture";
  }

  // The wait status once the program has ended (or stopped, if asked).
  int wait_status(int options = 0) {
    int status = 0;
    const bool done =
        pump_until([&] { return ::waitpid(pid_, &status, WNOHANG | options) == pid_; });
    EXPECT_TRUE(done) << "the program did not end";
    if (done && !WIFSTOPPED(status)) {
      ended_ = true;
      drain();
    }
    return status;
  }

  termios modes() const {
    termios now{};
    ::tcgetattr(master_, &now);
    return now;
  }
  bool raw_now() const { return (modes().c_lflag & (ICANON | ECHO)) == 0; }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The cursor is shown again after the last time it was hidden.
  bool cursor_shown_at_end() const {
    const auto shown = output_.rfind("\x1b[?25h");
    const auto hidden = output_.rfind("\x1b[?25l");
    return shown != std::string::npos && (hidden == std::string::npos || shown > hidden);
  }

  ScopedTempDir dir_;
  termios start_modes_ = cooked_modes();
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

class EndingSignal : public DemoOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, RestoresTheModesAndEndsTheProgramByTheSignal) {
  start("wait");
  wait_ready();
  ASSERT_TRUE(raw_now());
  ASSERT_EQ(::kill(pid_, GetParam()), 0);
  const int status = wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(same_modes(modes(), start_modes_));
  EXPECT_TRUE(cursor_shown_at_end());
}

// "USR1", "RTMIN", "RTMIN_plus_5", "RTMAX".
std::string signal_name(int signal) {
  if (signal == SIGRTMAX) return "RTMAX";
  if (signal >= SIGRTMIN) {
    return signal == SIGRTMIN ? "RTMIN" : "RTMIN_plus_" + std::to_string(signal - SIGRTMIN);
  }
  return sigabbrev_np(signal);
}

// Every signal whose default ends the process and that a program can catch.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE,
                                           SIGTRAP, SIGSYS, SIGPOLL, SIGSTKFLT, SIGPWR, SIGRTMIN,
                                           SIGRTMIN + 5, SIGRTMAX),
                         [](const auto& info) { return signal_name(info.param); });

TEST_F(DemoOnPty, CtrlCEndsTheProgramAsCtrlBreakDid) {
  start("wait");
  wait_ready();
  send("\x03");
  const int status = wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(same_modes(modes(), start_modes_));
}

TEST_F(DemoOnPty, AKeyEndsTheProgramNormallyWithTheModesRestored) {
  start("wait");
  wait_ready();
  send("q");
  const int status = wait_status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_modes(modes(), start_modes_));
  EXPECT_TRUE(cursor_shown_at_end());
  // The last frame went out before the terminal was given back.
  EXPECT_NE(output_.find("key q"), std::string::npos);
}

TEST_F(DemoOnPty, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  start_as_job("wait");
  wait_ready();
  const pid_t demo = ready_pid();
  ASSERT_TRUE(pump_until([&] { return raw_now(); }));
  ASSERT_EQ(::kill(demo, SIGTSTP), 0);
  ASSERT_TRUE(pump_until([&] { return stopped(demo); }));
  EXPECT_TRUE(same_modes(modes(), start_modes_));
  EXPECT_TRUE(pump_until([&] { return cursor_shown_at_end(); }));
  const std::size_t before_continue = output_.size();
  ASSERT_EQ(::kill(demo, SIGCONT), 0);
  EXPECT_TRUE(pump_until([&] { return raw_now(); }));
  // Drawn afresh: whatever the shell wrote meanwhile is gone.
  EXPECT_TRUE(
      pump_until([&] { return output_.find(kClear, before_continue) != std::string::npos; }));
  send("q");
  const int status = wait_status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_modes(modes(), start_modes_));
}

TEST_F(DemoOnPty, TooSmallTerminalGetsAMessageUntilItIsEnlarged) {
  start("wait");
  wait_ready();
  resize(60, 20);
  // The message's second line at 60 columns.
  const std::string message = "this one has 60 columns and 20 rows.";
  ASSERT_TRUE(pump_until([&] { return output_.find(message) != std::string::npos; }));
  const std::size_t after_message = output_.find(message);
  resize(80, 25);
  ASSERT_TRUE(
      pump_until([&] { return output_.find("row 25", after_message) != std::string::npos; }));
  // Smaller again, and Esc: a clean end.
  resize(79, 25);
  ASSERT_TRUE(pump_until([&] { return output_.find("this one has 79") != std::string::npos; }));
  send("\x1b");
  const int status = wait_status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(same_modes(modes(), start_modes_));
}

TEST_F(DemoOnPty, SmallAtStartWaitsThenDrawsAtTheTopLeftOfALargerTerminal) {
  start("wait", 40, 10);
  ASSERT_TRUE(pump_until([&] { return output_.find("this one has 40") != std::string::npos; }));
  EXPECT_FALSE(ready());
  resize(100, 30);
  wait_ready();
  ASSERT_TRUE(pump_until(
      [&] { return output_.find("row 25", output_.rfind(kClear)) != std::string::npos; }));
  TerminalModel terminal(100, 30);
  terminal.feed(output_.substr(output_.rfind(kClear)));
  platform::TextScreen expected;
  draw_demo_picture(expected);
  for (int y = 0; y < platform::kRows; ++y) {
    for (int x = 0; x < platform::kColumns; ++x) {
      ASSERT_EQ(terminal.at(x, y).glyph, platform::cp437_glyph_utf8(expected.char_at(x, y)))
          << x << "," << y;
      // xterm's entry has 8 colours: the light ones come as bold.
      ASSERT_EQ(terminal.pc_foreground(x, y, true),
                platform::foreground_of(expected.attribute_at(x, y)));
    }
  }
  EXPECT_EQ(terminal.row_text(25), std::string(100, ' '));
  send("q");
  EXPECT_TRUE(WIFEXITED(wait_status()));
}

// The terminal's keyboard must not outlive its wake-up pipe in the machine:
// a read after restore() would poll a closed descriptor for ever.
TEST_F(DemoOnPty, AfterRestoreTheMachineHasTheDoNothingDisplayAndKeyboard) {
  start("restore");
  wait_ready();
  send("q");
  const int status = wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_modes(modes(), start_modes_));
  EXPECT_TRUE(cursor_shown_at_end());
}

// A process without a controlling terminal (a cron job, a pipeline in CI)
// gets the fatal error report, not a crash.
TEST(TerminalSessionWithoutTerminal, IsTheFatalErrorThatSaysSo) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    try {
      platform::TerminalSession session;
    } catch (const platform::FatalError& error) {
      ::_exit(error.code() == platform::ErrorCode::kNoTerminal ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kalvent::testing
