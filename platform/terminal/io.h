// Small POSIX helpers for the terminal backend.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

namespace kalvent::platform {

// The name the fatal error report gives the terminal.
inline constexpr std::string_view kTerminalName = "/dev/tty";

struct TerminalSize {
  int columns = 0;  // 0: the terminal does not say
  int rows = 0;
  bool fits_screen() const;
};
TerminalSize terminal_size(int fd);

// What a wait on the terminal and the wake-up pipe found.
struct WaitResult {
  bool input = false;    // bytes to read on the terminal
  bool woken = false;    // a signal asked for attention
  bool hung_up = false;  // the terminal is gone
};
// Waits up to `timeout` (negative: no limit) for either descriptor; wake_fd
// may be -1.
WaitResult wait_for_input(int tty_fd, int wake_fd, std::chrono::milliseconds timeout);

// Reads what the terminal has (after a wait said there is input). A
// terminal that has gone away is a fatal device error.
std::size_t read_input(int tty_fd, std::span<unsigned char> buffer);

// Time left until `when`, rounded up to whole milliseconds; 0 once past.
std::chrono::milliseconds milliseconds_until(std::chrono::steady_clock::time_point when);

}  // namespace kalvent::platform
