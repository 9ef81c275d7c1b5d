// Signals while the screen is up. An ending signal (every catchable one whose
// default ends the process: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, SIGPIPE, the crash signals, the real-time ones, ...) restores the
// terminal from a precomputed, signal-safe record, with the picture left as
// the screen memory stands, and is raised again, so the program ends the way
// it would have. One the caller ignores stays ignored (nohup, and SIGXFSZ,
// which the program ignores so that a write past the size limit fails
// instead). SIGTSTP restores the terminal before the stop; SIGCONT takes the
// screen modes back. SIGWINCH and SIGCONT wake the display through a pipe so
// it can redraw. A program's std::exit restores the terminal the same way.
#pragma once

#include <termios.h>

#include <cstddef>
#include <span>
#include <string>

namespace kalvent::platform {

// The rows the shell can go on at after the screen: 1 to 26 (below row 25),
// and kAfterMessage while the terminal shows the too-small message.
inline constexpr int kAfterMessage = 0;
inline constexpr int kShellRows = 27;
inline constexpr int kNoShellRow = -1;

// Draws, inside a signal handler, the cells of the screen memory that the
// terminal does not show as they stand now: the last frame may show a cell
// that a loop keeps rewriting with its other face. Nothing allocated, nothing
// locked.
class SignalPicture {
 public:
  // Fills `out` with whole cells from `next_cell` on, moving it past them
  // (kCells: done); returns the bytes written.
  virtual std::size_t settle(int& next_cell, std::span<char> out) const noexcept = 0;
  // The row the shell goes on at below the memory as it stands now, which
  // may hold more than the last frame showed.
  virtual int shell_row_now() const noexcept = 0;

 protected:
  ~SignalPicture() = default;
};

struct EmergencyRestore {
  int tty_fd = -1;
  termios original{};      // the modes the terminal had before
  termios screen_modes{};  // the modes the screen runs in
  // The bytes that leave the screen (pen, cursor) for each shell row, at
  // most 127 each; none: only the modes are restored.
  std::span<const std::string> leave;
  int saved_stderr = -1;  // the real standard error while fd 2 is silenced; -1 if not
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
  // Where the shell goes on if a signal ends the program now: the display
  // says so after every frame. kNoShellRow: the terminal shows another
  // program's output, and a signal only puts the modes back.
  void set_shell_row(int row);
  // What a signal draws before it leaves a picture (shell rows 1 to 26);
  // nullptr: nothing. It must live until the signals go or another is set.
  void set_picture(const SignalPicture* picture);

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
