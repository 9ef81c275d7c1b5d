// Keys from the terminal, decoded to the PC's key codes. Every read that
// finds no key first lets the display catch up, then waits for input up to
// the next frame, so a loop of non-waiting reads never spins.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/terminal/display.h"
#include "platform/terminal/key_decoder.h"

namespace kalvent::platform {

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int tty_fd, int wake_fd, TerminalDisplay& display);

  std::string read_nowait() override;
  char read_char() override;

 private:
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
  std::optional<char> scan_code_;  // second half of an extended key read by read_char
};

}  // namespace kalvent::platform
