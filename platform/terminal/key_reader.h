// Keys from the terminal, decoded to the PC's key codes. A look that finds
// no key first lets the display catch up, then waits for input up to the
// next frame, so a loop of looks never spins; a wait shows the screen first,
// then sleeps until input, a signal or the lone-Esc timeout wakes it.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_painter.h"
#include <kalvent/platform/keyboard.h>

namespace kalvent::platform {

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int tty_fd, int wake_fd, TerminalDisplay& display);

 private:
  std::optional<int> next_key(std::chrono::milliseconds timeout) override;
  // Input until a key comes or `timeout` (negative: no limit) has passed;
  // frames only while the terminal still shows a cell in its other face.
  void wait_for_key(std::chrono::milliseconds timeout);
  // Waits up to `timeout` (negative: no limit) for input, then decodes all
  // that has come.
  void take_input(std::chrono::milliseconds timeout);
  // The wait for an Esc to become a key, capped at `limit`.
  std::chrono::milliseconds capped_by_decoder(std::chrono::milliseconds limit) const;

  int tty_fd_;
  int wake_fd_;
  TerminalDisplay& display_;
  KeyDecoder decoder_;
  std::deque<int> keys_;
};

}  // namespace kalvent::platform
