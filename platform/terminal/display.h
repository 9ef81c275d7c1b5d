// The text screen shown on a terminal: changed cells only, at most about
// 60 frames a second, and a plain message instead of the picture while the
// terminal is smaller than 80x25.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/terminal/codes.h"
#include "platform/terminal/io.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/signals.h"
#include "platform/text_screen.h"

namespace kalvent::platform {

// The bytes that leave the screen: plain pen, visible cursor, on the line
// below row 25.
std::string leave_screen_bytes(const TerminalCodes& codes);

class TerminalDisplay : public ScreenListener {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFrameInterval = std::chrono::microseconds(16'667);

  // `give_up` runs when the user presses Esc instead of enlarging a
  // terminal that is too small; it must not return.
  TerminalDisplay(TextScreen& screen, int tty_fd, TerminalCodes codes, TerminalSignals& signals,
                  std::function<void()> give_up);

  // Takes the terminal: clears it and draws the whole screen.
  void enter();
  // Shows the last picture and leaves the pen plain, the cursor visible and
  // below row 25, so that the picture stays above the shell's prompt.
  void leave();

  // Shows the screen now.
  void refresh();
  // Shows the screen if a frame is due.
  void refresh_if_due();
  // How long until the next frame is due: at least 1 ms, at most one frame.
  std::chrono::milliseconds time_to_next_frame() const;

  void screen_written() override { refresh_if_due(); }

 private:
  void take_signal_events();
  void wait_for_room();
  void draw(bool wait_for_room_allowed);

  TextScreen& screen_;
  int tty_fd_;
  TerminalRenderer renderer_;
  TerminalSignals& signals_;
  std::function<void()> give_up_;
  std::string leave_bytes_;
  std::string frame_;
  Clock::time_point last_frame_{};
  bool active_ = false;
  bool size_unchecked_ = true;
};

}  // namespace kalvent::platform
