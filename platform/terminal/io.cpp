/*
 * Turns the system calls on a terminal into plain results: its size, what a wait found, the bytes
 * read. Deadlines become wait timeouts through milliseconds_until(), and an interrupted call is no
 * error but a reason to look again.
 */
#include "platform/terminal/io.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

bool TerminalSize::fits_screen() const {
  // A terminal that reports no size gets the benefit of the doubt.
  if (columns == 0 || rows == 0) return true;
  return columns >= kColumns && rows >= kRows;
}

TerminalSize terminal_size(int fd) {
  winsize size{};
  // No answer gives 0 x 0, which fits_screen() accepts.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

WaitResult wait_for_input(int tty_fd, int wake_fd, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{tty_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t count = wake_fd >= 0 ? 2 : 1;
  const int timeout_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  WaitResult result;
  const int ready = ::poll(fds, count, timeout_ms);
  if (ready < 0) {
    // A signal came in; its handler has woken the pipe if it wants attention.
    result.woken = errno == EINTR;
    return result;
  }
  result.input = (fds[0].revents & POLLIN) != 0;
  // Bytes left by a terminal that hung up are read first; the hang-up is reported once no input
  // remains.
  result.hung_up = !result.input && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  result.woken = count == 2 && (fds[1].revents & POLLIN) != 0;
  return result;
}

std::size_t read_input(int tty_fd, std::span<unsigned char> buffer) {
  const ssize_t n = ::read(tty_fd, buffer.data(), buffer.size());
  if (n > 0) return static_cast<std::size_t>(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // End of file (n == 0) is fatal too, so the buffer must not be empty.
  fail(ErrorCode::kDeviceError, kTerminalName);
}

std::chrono::milliseconds milliseconds_until(std::chrono::steady_clock::time_point when) {
  const auto left = when - std::chrono::steady_clock::now();
  if (left <= decltype(left)::zero()) return std::chrono::milliseconds(0);
  // Rounded down, 0.4 ms would become 0, and a caller would wake before its deadline with nothing
  // due.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace kalvent::platform
