// The text screen shown on a terminal: changed cells only, at most about
// 60 frames a second, and a plain message instead of the picture while the
// terminal is smaller than 80x25.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "platform/terminal/codes.h"
#include "platform/terminal/io.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/signals.h"
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

// The row, from 1, that the shell goes on at after the screen: the row below
// the lowest one that shows anything, or the screen cursor's row when that
// is lower (a cursor at column 1 stands at the start of a fresh line; in any
// other column its row counts as used). 26 when the picture reaches row 25.
int shell_row(const TextScreen& screen);

// For each shell row (kAfterMessage, 1 to 26) the bytes that leave the
// screen: plain pen, visible cursor at column 1 of that row. Row 26 is a line
// end from row 25: a taller terminal has the row, one of 25 rows scrolls up
// once to make it. The shell's line has to go somewhere, and over row 25 it
// would spoil that row and scroll the picture anyway once the line ends.
std::array<std::string, kShellRows> leave_screen_bytes(const TerminalCodes& codes);

// What a terminal of `size`, too small for the screen, shows instead: lines
// broken between words to fit its width (a word longer than a line is cut),
// joined by line ends.
std::string too_small_message(TerminalSize size);

class TerminalDisplay : public ScreenListener, private SignalPicture {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFrameInterval = std::chrono::microseconds(16'667);

  // `give_up` runs when the user presses Esc instead of enlarging a
  // terminal that is too small; it must not return.
  TerminalDisplay(TextScreen& screen, int tty_fd, TerminalCodes codes, TerminalSignals& signals,
                  std::function<void()> give_up);

  // Takes the terminal: puts it in the screen's modes (codes.h), whatever
  // another program left, clears it and draws the whole screen.
  void enter();
  // Shows the last picture, the screen memory as it stands (never the other
  // face of a cell a loop keeps rewriting), and leaves the pen plain, the
  // cursor visible and at the start of the row below the picture
  // (shell_row), so that the picture stays whole above the shell's next
  // line.
  void leave();

  // Shows the screen now.
  void refresh();
  // Shows the screen if a frame is due.
  void refresh_if_due();
  // How long until the next frame is due: at least 1 ms, at most one frame.
  std::chrono::milliseconds time_to_next_frame() const;
  // Whether the terminal shows the memory as it stands: no cell is left in
  // its other face, so a wait may stop drawing. True while not shown.
  bool shows_memory() const;

  // Shows the screen if no refresh_if_due has for a frame past the due time.
  void screen_written() override;

 private:
  void take_signal_events();
  void wait_for_room();
  void draw(bool wait_for_room_allowed,
            TerminalRenderer::Faces faces = TerminalRenderer::Faces::kAsCaught);
  // The shell row for what the terminal shows now.
  int current_shell_row() const;
  // A signal's last picture: the memory as it stands against the last frame.
  std::size_t settle(int& next_cell, std::span<char> out) const noexcept override;
  int shell_row_now() const noexcept override { return shell_row(screen_); }

  TextScreen& screen_;
  int tty_fd_;
  TerminalRenderer renderer_;
  TerminalSignals& signals_;
  std::function<void()> give_up_;
  std::array<std::string, kShellRows> leave_bytes_;
  std::string frame_;
  Clock::time_point last_frame_{};
  bool active_ = false;
  bool size_unchecked_ = true;
  // The too-small message stands where the picture was.
  bool message_shown_ = false;
  // What the terminal shows after the last frame written whole: two copies,
  // so that a signal always finds one that is not being written.
  std::array<TerminalRenderer::Cells, 2> on_terminal_{};
  volatile sig_atomic_t on_terminal_index_ = 0;
  // While a frame is written: 1, or 2 for one that clears the terminal; the
  // other entry of on_terminal_ then holds what it will show.
  volatile sig_atomic_t frame_in_flight_ = 0;
};

}  // namespace kalvent::platform
