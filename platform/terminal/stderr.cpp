/*
 * Points fd 2 at /dev/null and back, by way of a duplicate of the real one made in the
 * constructor. silence() and give_back() can alternate freely, and repeating either does nothing.
 */
#include "platform/terminal/stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kalvent::platform {

SilencedStderr::SilencedStderr() {
  if (::isatty(STDERR_FILENO) == 0) return;
  // From 3 up, so that the duplicate cannot take the number of a closed standard descriptor.
  saved_fd_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_fd_ >= 0) silence();
}

SilencedStderr::~SilencedStderr() {
  give_back();
  if (saved_fd_ >= 0) ::close(saved_fd_);
}

void SilencedStderr::silence() {
  if (saved_fd_ < 0 || silenced_) return;
  std::fflush(stderr);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  ::dup2(null_fd, STDERR_FILENO);
  ::close(null_fd);
  silenced_ = true;
}

void SilencedStderr::give_back() {
  if (!silenced_) return;
  // Text buffered while silenced goes to /dev/null, not to the terminal.
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);
  silenced_ = false;
}

}  // namespace kalvent::platform
