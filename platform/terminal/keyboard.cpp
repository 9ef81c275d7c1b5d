/*
 * Serves two kinds of read from one queue of key codes. Both give out a saved second character
 * first, then the oldest queued key, and call take_input for more. The decoder keeps unfinished
 * input between calls, so the longer waits end early when its deadline comes.
 */
#include "platform/terminal/keyboard.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/keys.h"
#include "platform/terminal/io.h"

namespace kalvent::platform {

TerminalKeyboard::TerminalKeyboard(int tty_fd, int wake_fd, TerminalDisplay& display)
    : tty_fd_(tty_fd), wake_fd_(wake_fd), display_(display) {}

std::string TerminalKeyboard::read_nowait() {
  if (scan_code_) {
    const char scan_code = *scan_code_;
    scan_code_.reset();
    return std::string(1, scan_code);
  }
  take_input(std::chrono::milliseconds(0));
  if (keys_.empty()) {
    display_.refresh_if_due();
    take_input(capped_by_decoder(display_.time_to_next_frame()));
  }
  if (keys_.empty()) return {};
  const int key = keys_.front();
  keys_.pop_front();
  return key_characters(key);
}

char TerminalKeyboard::read_char() {
  if (scan_code_) {
    const char scan_code = *scan_code_;
    scan_code_.reset();
    return scan_code;
  }
  display_.refresh();
  while (keys_.empty()) take_input(capped_by_decoder(std::chrono::milliseconds(-1)));
  const int key = keys_.front();
  keys_.pop_front();
  const std::string characters = key_characters(key);
  // A two-character key takes two reads: its second character waits here and goes out before any
  // queued key.
  if (characters.size() == 2) scan_code_ = characters[1];
  return characters[0];
}

std::chrono::milliseconds TerminalKeyboard::capped_by_decoder(
    std::chrono::milliseconds limit) const {
  const auto deadline = decoder_.deadline();
  if (!deadline) return limit;
  const auto until_key = milliseconds_until(*deadline);
  // A negative limit would win std::min and block past the deadline: limit -1 with 30 ms to go
  // gives 30.
  return limit.count() < 0 ? until_key : std::min(limit, until_key);
}

void TerminalKeyboard::take_input(std::chrono::milliseconds timeout) {
  std::vector<int> keys;
  WaitResult result = wait_for_input(tty_fd_, wake_fd_, timeout);
  for (;;) {
    if (result.hung_up) fail(ErrorCode::kDeviceError, kTerminalName);
    // A resize or a return from a stop: the display redraws.
    if (result.woken) display_.refresh();
    if (!result.input) break;
    std::array<unsigned char, 256> bytes;
    const std::size_t count = read_input(tty_fd_, bytes);
    const auto now = KeyDecoder::Clock::now();
    for (std::size_t i = 0; i < count; ++i) decoder_.feed(bytes[i], now, keys);
    // A full buffer may leave more behind: 300 bytes take a read of 256, then one of 44 that ends
    // the loop.
    if (count < bytes.size()) break;
    result = wait_for_input(tty_fd_, -1, std::chrono::milliseconds(0));
  }
  // Needed even when no byte came: a wait that ended at the decoder's deadline gets its key here.
  decoder_.idle(KeyDecoder::Clock::now(), keys);
  for (const int key : keys) {
    // Code 0 is no key; codes past 511 have no two-character form.
    if (key > 0 && key < 512) keys_.push_back(key);
  }
}

}  // namespace kalvent::platform
