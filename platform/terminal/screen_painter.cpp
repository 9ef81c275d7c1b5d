#include "platform/terminal/screen_painter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>
#include <kalvent/platform/keys.h>

namespace kalvent::platform {

namespace {

// A blank on black looks like the terminal's own empty cell.
bool shows_something(const TextScreen& screen, int x, int y) {
  const std::uint8_t character = screen.char_at(x, y);
  const bool blank = character == ' ' || character == 0x00 || character == 0xFF;
  return !blank || background_of(screen.attribute_at(x, y)) != 0;
}

}  // namespace

int shell_row(const TextScreen& screen) {
  int lowest = 0;
  for (int y = kRows - 1; y >= 0 && lowest == 0; --y) {
    for (int x = 0; x < kColumns; ++x) {
      if (shows_something(screen, x, y)) {
        lowest = y + 1;
        break;
      }
    }
  }
  const int cursor_row = std::clamp(screen.row(), 1, kRows);
  const int cursor_next = screen.column() == 1 ? cursor_row : cursor_row + 1;
  return std::max(lowest + 1, cursor_next);
}

std::array<std::string, kShellRows> leave_screen_bytes(const TerminalCodes& codes) {
  std::array<std::string, kShellRows> bytes;
  // The message ends on its own last line.
  bytes[kAfterMessage] = codes.reset_pen + codes.show_cursor + "\r\n";
  for (int row = 1; row <= kRows; ++row) {
    bytes[static_cast<std::size_t>(row)] =
        codes.reset_pen + codes.move(0, row - 1) + codes.show_cursor;
  }
  bytes[kRows + 1] = codes.reset_pen + codes.move(0, kRows - 1) + codes.show_cursor + "\r\n";
  return bytes;
}

namespace {

// `text` broken between words into lines of at most `width` characters.
void append_wrapped(std::string_view text, std::size_t width, std::vector<std::string>& lines) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', start), text.size());
    std::string_view word = text.substr(start, end - start);
    start = end;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // Only a word longer than a whole line is cut.
    while (line.size() + word.size() > width) {
      const std::size_t room = width - line.size();
      line += word.substr(0, room);
      word.remove_prefix(room);
      lines.push_back(std::move(line));
      line.clear();
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

}  // namespace

std::string too_small_message(TerminalSize size) {
  const std::size_t width = static_cast<std::size_t>(std::max(size.columns, 1));
  std::vector<std::string> lines;
  append_wrapped("This program needs a terminal of 80 columns and 25 rows; this one has " +
                     std::to_string(size.columns) + " columns and " + std::to_string(size.rows) +
                     " rows.",
                 width, lines);
  append_wrapped("Make it larger, or press Esc to end.", width, lines);
  std::string message;
  for (const std::string& line : lines) {
    if (!message.empty()) message += "\r\n";
    message += line;
  }
  return message;
}

TerminalDisplay::TerminalDisplay(TextScreen& screen, int tty_fd, TerminalCodes codes,
                                 TerminalSignals& signals, std::function<void()> give_up)
    : screen_(screen),
      tty_fd_(tty_fd),
      renderer_(std::move(codes)),
      signals_(signals),
      give_up_(std::move(give_up)),
      leave_bytes_(leave_screen_bytes(renderer_.codes())) {
  signals_.set_picture(this);
}

std::size_t TerminalDisplay::settle(int& next_cell, std::span<char> out) const noexcept {
  const int index = on_terminal_index_;
  const int in_flight = frame_in_flight_;
  std::atomic_signal_fence(std::memory_order_acquire);
  TerminalRenderer::InFlight frame;
  if (in_flight != 0) {
    // Either entry may be the one before the frame: the cells where they
    // differ are drawn again whichever it is.
    frame.after = &on_terminal_[static_cast<std::size_t>(1 - index)];
    frame.clears = in_flight == 2;
  }
  return renderer_.draw_differences(screen_, on_terminal_[static_cast<std::size_t>(index)],
                                    next_cell, out, frame);
}

void TerminalDisplay::enter() {
  active_ = true;
  renderer_.invalidate();
  size_unchecked_ = true;
  draw(true);
}

void TerminalDisplay::leave() {
  if (!active_) return;
  // No waiting for a larger terminal on the way out.
  draw(false, TerminalRenderer::Faces::kMemory);
  write_all(tty_fd_, leave_bytes_[static_cast<std::size_t>(current_shell_row())]);
  active_ = false;
}

int TerminalDisplay::current_shell_row() const {
  return message_shown_ ? kAfterMessage : shell_row(screen_);
}

void TerminalDisplay::refresh() {
  if (active_) draw(true);
}

void TerminalDisplay::refresh_if_due() {
  if (active_ && Clock::now() - last_frame_ >= kFrameInterval) draw(true);
}

void TerminalDisplay::screen_written() {
  // A loop that polls the keyboard gets its frames from the polls, between
  // its passes, with the memory as a pass leaves it: a frame drawn in the
  // middle of one would catch the cursor mark as the memory's own contents,
  // and a signal then would leave it standing. A loop that does not poll is
  // still shown while it writes, at half the rate.
  if (active_ && Clock::now() - last_frame_ >= 2 * kFrameInterval) draw(true);
}

std::chrono::milliseconds TerminalDisplay::time_to_next_frame() const {
  const auto left = milliseconds_until(last_frame_ + kFrameInterval);
  const auto frame = std::chrono::ceil<std::chrono::milliseconds>(kFrameInterval);
  return std::clamp(left, std::chrono::milliseconds(1), frame);
}

bool TerminalDisplay::shows_memory() const {
  if (!active_ || message_shown_) return true;
  if (renderer_.draws_all()) return false;
  const auto memory = screen_.memory();
  const TerminalRenderer::Cells& shown = renderer_.shown();
  for (std::size_t cell = 0; cell < kCells; ++cell) {
    if (shown[cell] != cell_value(memory[2 * cell], memory[2 * cell + 1])) return false;
  }
  return true;
}

void TerminalDisplay::take_signal_events() {
  const TerminalSignals::Events events = signals_.take_events();
  // After a resize or a stop the terminal may show anything.
  if (events.resized || events.continued) {
    renderer_.invalidate();
    size_unchecked_ = true;
  }
}

void TerminalDisplay::draw(bool wait_for_room_allowed, TerminalRenderer::Faces faces) {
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
  renderer_.use_code_page(current_code_page());
  const bool clears = renderer_.draws_all();
  if (clears) frame_ += renderer_.codes().screen_modes + renderer_.codes().hide_cursor;
  renderer_.render(screen_, frame_, faces);
  screen_.clear_changes();
  message_shown_ = false;
  // What a signal settles the picture from: while the frame goes out the
  // terminal may show it in part, so its cells count as unknown.
  const int next = 1 - on_terminal_index_;
  on_terminal_[static_cast<std::size_t>(next)] = renderer_.shown();
  std::atomic_signal_fence(std::memory_order_release);
  frame_in_flight_ = clears ? 2 : 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!frame_.empty()) write_all(tty_fd_, frame_);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  on_terminal_index_ = next;
  std::atomic_signal_fence(std::memory_order_release);
  frame_in_flight_ = 0;
  signals_.set_shell_row(current_shell_row());
}

void TerminalDisplay::wait_for_room() {
  const TerminalCodes& codes = renderer_.codes();
  KeyDecoder decoder;
  std::vector<int> keys;
  TerminalSize told{-1, -1};
  for (;;) {
    const TerminalSize size = terminal_size(tty_fd_);
    if (size.fits_screen()) break;
    if (size.columns != told.columns || size.rows != told.rows) {
      write_all(tty_fd_, codes.screen_modes + codes.reset_pen + codes.clear_display +
                             too_small_message(size));
      message_shown_ = true;
      signals_.set_shell_row(kAfterMessage);
      told = size;
    }
    std::chrono::milliseconds timeout(-1);
    if (const auto deadline = decoder.deadline()) timeout = milliseconds_until(*deadline);
    const WaitResult result = wait_for_input(tty_fd_, signals_.wake_fd(), timeout);
    if (result.hung_up) fail(ErrorCode::kDeviceError, kTerminalName);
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
  renderer_.invalidate();
}

}  // namespace kalvent::platform
