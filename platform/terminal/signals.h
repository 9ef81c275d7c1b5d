// Signals while the screen is up. An ending signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and the crash signals) restores the terminal from a
// precomputed, signal-safe record and is raised again, so the program ends
// the way it would have. SIGTSTP restores the terminal before the stop;
// SIGCONT takes the screen modes back. SIGWINCH and SIGCONT wake the
// display through a pipe so it can redraw.
#pragma once

#include <termios.h>

#include <string_view>

namespace kalvent::platform {

struct EmergencyRestore {
  int tty_fd = -1;
  termios original{};      // the modes the terminal had before
  termios screen_modes{};  // the modes the screen runs in
  std::string_view leave;  // bytes that leave the screen (pen, cursor); at most 255
  int saved_stderr = -1;   // the real standard error while fd 2 is silenced; -1 if not
};

class TerminalSignals {
 public:
  // One at a time: a handler reaches only static storage.
  explicit TerminalSignals(const EmergencyRestore& restore);
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // While another program has the terminal, a signal must not touch it.
  void arm(bool armed);

  // Readable after SIGWINCH or SIGCONT.
  int wake_fd() const;
  // Empties the wake pipe and says which of the two came since the last call.
  struct Events {
    bool resized = false;
    bool continued = false;
  };
  Events take_events();
};

}  // namespace kalvent::platform
