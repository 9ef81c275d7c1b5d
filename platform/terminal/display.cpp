/*
 * Turns changes in the text screen into bytes for the terminal; each frame goes through draw().
 * Signal events come first there, as they can call for a full redraw and a new size check; then
 * the size is checked, and the frame is collected and written whole. While the terminal is too
 * small, a loop of its own takes keys and resizes. Refreshes do nothing before enter() or after
 * leave().
 */
#include "platform/terminal/display.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/file_descriptor.h"
#include "platform/keys.h"
#include "platform/terminal/key_decoder.h"

namespace kalvent::platform {

std::string leave_screen_bytes(const TerminalCodes& codes) {
  // On a terminal of exactly 25 rows the line feed scrolls the picture up by one row.
  return codes.reset_pen + codes.move(0, kRows - 1) + codes.show_cursor + "\r\n";
}

// The leave bytes come from the renderer's codes, as `codes` has been moved from by then; so
// renderer_ must stay declared before leave_bytes_.
TerminalDisplay::TerminalDisplay(TextScreen& screen, int tty_fd, TerminalCodes codes,
                                 TerminalSignals& signals, std::function<void()> give_up)
    : screen_(screen),
      tty_fd_(tty_fd),
      renderer_(std::move(codes)),
      signals_(signals),
      give_up_(std::move(give_up)),
      leave_bytes_(leave_screen_bytes(renderer_.codes())) {}

void TerminalDisplay::enter() {
  active_ = true;
  renderer_.invalidate();
  size_unchecked_ = true;
  draw(true);
}

void TerminalDisplay::leave() {
  if (!active_) return;
  // No waiting for a larger terminal on the way out.
  draw(false);
  write_all(tty_fd_, leave_bytes_);
  active_ = false;
}

void TerminalDisplay::refresh() {
  if (active_) draw(true);
}

void TerminalDisplay::refresh_if_due() {
  if (active_ && Clock::now() - last_frame_ >= kFrameInterval) draw(true);
}

std::chrono::milliseconds TerminalDisplay::time_to_next_frame() const {
  // 5 ms after a frame 11.667 ms are left, rounded up to 12; an overdue frame's 0 becomes 1.
  const auto left = milliseconds_until(last_frame_ + kFrameInterval);
  const auto frame = std::chrono::ceil<std::chrono::milliseconds>(kFrameInterval);
  return std::clamp(left, std::chrono::milliseconds(1), frame);
}

void TerminalDisplay::take_signal_events() {
  const TerminalSignals::Events events = signals_.take_events();
  // After a resize or a stop the terminal may show anything.
  if (events.resized || events.continued) {
    renderer_.invalidate();
    size_unchecked_ = true;
  }
}

void TerminalDisplay::draw(bool wait_for_room_allowed) {
  take_signal_events();
  if (size_unchecked_) {
    if (!terminal_size(tty_fd_).fits_screen()) {
      if (!wait_for_room_allowed) return;
      wait_for_room();
    }
    size_unchecked_ = false;
  }
  last_frame_ = Clock::now();
  frame_.clear();
  if (renderer_.draws_all()) frame_ += renderer_.codes().hide_cursor;
  renderer_.render(screen_, frame_);
  screen_.clear_changes();
  if (!frame_.empty()) write_all(tty_fd_, frame_);
}

void TerminalDisplay::wait_for_room() {
  const TerminalCodes& codes = renderer_.codes();
  KeyDecoder decoder;
  std::vector<int> keys;
  // A reported size is never negative, so the first message is written whatever the size, and
  // later ones only on a change.
  TerminalSize told{-1, -1};
  for (;;) {
    const TerminalSize size = terminal_size(tty_fd_);
    if (size.fits_screen()) break;
    if (size.columns != told.columns || size.rows != told.rows) {
      const std::string message =
          codes.reset_pen + codes.clear_display +
          "This program needs a terminal of 80 columns and 25 rows; this one has " +
          std::to_string(size.columns) + " columns and " + std::to_string(size.rows) +
          " rows.\r\nMake it larger, or press Esc to end.";
      write_all(tty_fd_, message);
      told = size;
    }
    std::chrono::milliseconds timeout(-1);
    // A pending Esc limits the wait, so that idle() below can turn it into a key when nothing
    // follows.
    if (const auto deadline = decoder.deadline()) timeout = milliseconds_until(*deadline);
    const WaitResult result = wait_for_input(tty_fd_, signals_.wake_fd(), timeout);
    if (result.hung_up) fail(ErrorCode::kDeviceError, kTerminalName);
    // After a stop the message may be gone, so it is written again. A resize shows in the size
    // itself.
    if (result.woken && signals_.take_events().continued) told = {-1, -1};
    if (result.input) {
      std::array<unsigned char, 64> bytes;
      const std::size_t count = read_input(tty_fd_, bytes);
      for (std::size_t i = 0; i < count; ++i) decoder.feed(bytes[i], Clock::now(), keys);
    }
    decoder.idle(Clock::now(), keys);
    for (const int key : keys) {
      if (key == kKeyEsc) give_up_();
    }
    keys.clear();
  }
  // The message has overwritten the picture.
  renderer_.invalidate();
}

}  // namespace kalvent::platform
