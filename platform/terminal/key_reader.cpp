/*
 * Terminal bytes pass through the decoder into a queue, and next_key hands out one code per call
 * from its front. Both ways of asking, a look and a wait, get their input through take_input,
 * which also redraws when the wake-up pipe fires. Keys that arrive together stay queued, so a
 * later wait can return at once without reading.
 */
#include "platform/terminal/key_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/terminal/io.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

TerminalKeyboard::TerminalKeyboard(int tty_fd, int wake_fd, TerminalDisplay& display)
    : tty_fd_(tty_fd), wake_fd_(wake_fd), display_(display) {}

std::optional<int> TerminalKeyboard::next_key(std::chrono::milliseconds timeout) {
  if (timeout == kNoWait) {
    take_input(kNoWait);
    if (keys_.empty()) {
      display_.refresh_if_due();
      take_input(capped_by_decoder(display_.time_to_next_frame()));
    }
  } else {
    display_.refresh();
    wait_for_key(timeout);
  }
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalKeyboard::wait_for_key(std::chrono::milliseconds timeout) {
  const bool limited = timeout >= kNoWait;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (keys_.empty()) {
    const std::chrono::milliseconds left = limited ? milliseconds_until(deadline) : kForever;
    std::chrono::milliseconds wait = left;
    // A cell caught in its other face gets its own at the next frame; a wait
    // that blocked before then would leave it standing.
    const bool settling = !display_.shows_memory();
    if (settling && (!limited || display_.time_to_next_frame() < left))
      wait = display_.time_to_next_frame();
    take_input(capped_by_decoder(wait));
    if (settling) display_.refresh_if_due();
    // `left` was taken before the input was, so a wait whose time has run out still looks at the
    // terminal once more before it ends.
    if (limited && left == kNoWait) return;
  }
}

std::chrono::milliseconds TerminalKeyboard::capped_by_decoder(
    std::chrono::milliseconds limit) const {
  const auto deadline = decoder_.deadline();
  if (!deadline) return limit;
  const auto until_key = milliseconds_until(*deadline);
  // A negative limit means none and must not reach std::min, which would pick it: with an Esc 30
  // ms old, the wait has to be the remaining 20 ms.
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
    // A full buffer may mean more is waiting: 300 pasted bytes come as 256, then 44. The next wait
    // has a zero timeout, so it cannot block when nothing is left.
    if (count < bytes.size()) break;
    result = wait_for_input(tty_fd_, -1, std::chrono::milliseconds(0));
  }
  // Feeding a byte settles an overdue Esc first; this call settles one that no byte followed.
  decoder_.idle(KeyDecoder::Clock::now(), keys);
  for (int refused = decoder_.take_refused(); refused > 0; --refused)
    machine().speaker().tone(kKeyToneHz, kKeyToneTicks);
  for (const int key : keys) {
    // Code 0 is no key, and no key of the PC has a code past 511.
    if (key > 0 && key < 512) keys_.push_back(key);
  }
}

}  // namespace kalvent::platform
