/*
 * Takes over the controlling terminal in steps and gives it back in the opposite order.
 * take_terminal records an undo in undo_ for its changes, and restore runs them from the last to
 * the first, whether the constructor fails, the user declines or the session ends. suspend, resume
 * and with_keys leave undo_ alone and only switch modes, signals, standard error and display for a
 * while. The machine reaches all this through two handles that forward to the session and its
 * parts.
 */
#include "platform/terminal/session.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/terminal/codes.h"
#include "platform/terminal/io.h"
#include "platform/terminal/key_reader.h"
#include "platform/terminal/modes.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/stderr.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

namespace {

// What the machine holds: thin handles, so that the session alone owns the
// terminal and nothing in the machine can outlive it.
class DisplayHandle : public Display {
 public:
  DisplayHandle(TerminalSession& session, TerminalDisplay& display)
      : session_(session), display_(display) {}
  void refresh() override { display_.refresh(); }
  void restore() override { session_.restore(); }
  void suspend() override { session_.suspend(); }
  void resume() override { session_.resume(); }

 private:
  TerminalSession& session_;
  TerminalDisplay& display_;
};

class KeyboardHandle : public Keyboard {
 public:
  KeyboardHandle(TerminalSession& session, TerminalKeyboard& keyboard)
      : session_(session), keyboard_(keyboard) {}

 private:
  std::optional<int> next_key(std::chrono::milliseconds timeout) override {
    std::optional<int> key;
    // Reads go through with_keys even in normal running, because it alone knows whether the
    // terminal's modes must be changed for the read.
    session_.with_keys([&] { key = keyboard_.read_key(timeout); });
    return key;
  }

  TerminalSession& session_;
  TerminalKeyboard& keyboard_;
};

}  // namespace

struct TerminalSession::Parts {
  int tty_fd = -1;
  termios original{};
  termios screen_modes{};
  std::array<std::string, kShellRows> leave;
  std::optional<SilencedStderr> quiet_stderr;
  std::optional<TerminalSignals> signals;
  std::optional<TerminalDisplay> display;
  std::optional<TerminalKeyboard> keyboard;
  const Display* display_handle = nullptr;
  const Keyboard* keyboard_handle = nullptr;
  // Our handles once the machine has the do-nothing ones back.
  std::unique_ptr<Display> released_display;
  std::unique_ptr<Keyboard> released_keyboard;
  bool suspended = false;
};

TerminalSession::TerminalSession() : parts_(std::make_unique<Parts>()) {
  try {
    take_terminal();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the cleanup has to happen here.
    // restore undoes just the steps recorded before the failure.
    restore();
    close_terminal();
    throw;
  }
}

TerminalSession::~TerminalSession() {
  restore();
  close_terminal();
}

void TerminalSession::release_machine() {
  Parts& p = *parts_;
  Machine& m = machine();
  // Until the handles are installed both pointers are null and match nothing. After a release the
  // machine holds another object, so a second call changes nothing.
  if (&m.display() == p.display_handle) {
    p.released_display = m.install(std::make_unique<NullDisplay>());
  }
  if (&m.keyboard() == p.keyboard_handle) {
    p.released_keyboard = m.install(std::make_unique<ScriptedKeyboard>());
  }
}

void TerminalSession::close_terminal() {
  Parts& p = *parts_;
  // Needed again for a start that failed after a handle was installed but before its undo was
  // recorded.
  release_machine();
  // Users go before what they refer to: the handles, then the keyboard, then the display, and last
  // the descriptor they work on.
  p.released_keyboard.reset();
  p.released_display.reset();
  p.keyboard.reset();
  p.display.reset();
  if (p.tty_fd >= 0) ::close(p.tty_fd);
  p.tty_fd = -1;
}

void TerminalSession::take_terminal() {
  Parts& p = *parts_;
  // The controlling terminal itself, whatever standard output points at.
  p.tty_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Without one (a service, a pipeline under setsid) the user is told in words.
  if (p.tty_fd < 0 && (errno == ENXIO || errno == ENOENT)) fail(ErrorCode::kNoTerminal);
  if (p.tty_fd < 0 || ::tcgetattr(p.tty_fd, &p.original) != 0) {
    fail(ErrorCode::kDeviceError, kTerminalName);
  }
  p.screen_modes = raw_key_modes(p.original);
  TerminalCodes codes = terminfo_terminal_codes(p.tty_fd);
  // Must come before codes is moved into the display below.
  p.leave = leave_screen_bytes(codes);

  p.quiet_stderr.emplace();
  undo_.emplace_back([&p] { p.quiet_stderr.reset(); });

  // Needs the saved descriptor of quiet_stderr, so it comes after it. It also precedes the mode
  // change and is undone after it, so the screen's modes never stand without it.
  p.signals.emplace(
      EmergencyRestore{p.tty_fd, p.original, p.screen_modes, p.leave, p.quiet_stderr->saved_fd()});
  undo_.emplace_back([&p] { p.signals.reset(); });

  ::tcsetattr(p.tty_fd, TCSAFLUSH, &p.screen_modes);
  // Runs after the display's undo: TCSADRAIN waits until the last picture has gone out before the
  // modes change, and unlike TCSAFLUSH it keeps unread input.
  undo_.emplace_back([&p] { ::tcsetattr(p.tty_fd, TCSADRAIN, &p.original); });

  TextScreen& screen = machine().screen();
  // Called from within the display's own draw, so restore must not destroy the display; that is
  // left to close_terminal. std::exit does not unwind the stack, so a session in main would not be
  // destroyed, and restore has to run first.
  p.display.emplace(screen, p.tty_fd, std::move(codes), *p.signals, [this] {
    restore();
    std::exit(kExitDeclined);
  });
  p.keyboard.emplace(p.tty_fd, p.signals->wake_fd(), *p.display);
  screen.set_listener(&*p.display);
  undo_.emplace_back([&p, &screen] {
    screen.set_listener(nullptr);
    p.display->leave();
  });

  auto display_handle = std::make_unique<DisplayHandle>(*this, *p.display);
  auto keyboard_handle = std::make_unique<KeyboardHandle>(*this, *p.keyboard);
  // The addresses are taken before the moves below empty the pointers.
  p.display_handle = display_handle.get();
  p.keyboard_handle = keyboard_handle.get();
  machine().install(std::move(display_handle));
  machine().install(std::move(keyboard_handle));
  // Nothing reaches the terminal through the machine once it is given back:
  // its wake-up pipe is gone by then.
  undo_.emplace_back([this] { release_machine(); });

  // Last, because it may wait for a larger terminal and end in the Esc callback, which needs all
  // undos recorded.
  p.display->enter();
}

void TerminalSession::restore() {
  // With the flag cleared, a later resume does nothing and with_keys just reads; otherwise both
  // would use p.signals, which an undo has destroyed.
  parts_->suspended = false;
  while (!undo_.empty()) {
    // Taken off the list before it runs, so an undo that throws or leads back into restore is not
    // run twice.
    const std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

void TerminalSession::suspend() {
  Parts& p = *parts_;
  if (undo_.empty() || p.suspended || !p.display) return;
  // First, while the screen's modes and the signals still stand, since it draws a last frame.
  p.display->leave();
  p.signals->arm(false);
  ::tcsetattr(p.tty_fd, TCSADRAIN, &p.original);
  p.quiet_stderr->give_back();
  p.suspended = true;
}

void TerminalSession::resume() {
  Parts& p = *parts_;
  if (!p.suspended) return;
  p.suspended = false;
  p.quiet_stderr->silence();
  ::tcsetattr(p.tty_fd, TCSAFLUSH, &p.screen_modes);
  p.signals->arm(true);
  p.display->enter();
}

void TerminalSession::with_keys(const std::function<void()>& read) {
  Parts& p = *parts_;
  if (!p.suspended) {
    read();
    return;
  }
  // A signal meanwhile puts the other program's modes back and writes nothing.
  p.signals->set_shell_row(kNoShellRow);
  p.signals->arm(true);
  // Built from the modes found at the start, not from those the other program has set. TCSADRAIN
  // keeps keys typed before the read, which TCSAFLUSH would throw away.
  const termios keys = handed_over_key_modes(p.original);
  ::tcsetattr(p.tty_fd, TCSADRAIN, &keys);
  // A destructor does this so that the modes also go back when read throws; the signals stay armed
  // until that is done.
  struct ModesBack {
    Parts& p;
    ~ModesBack() {
      ::tcsetattr(p.tty_fd, TCSADRAIN, &p.original);
      p.signals->arm(false);
    }
  } back{p};
  read();
}

}  // namespace kalvent::platform
