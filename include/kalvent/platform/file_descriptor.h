// An owned POSIX file descriptor, closed on every path.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

class KALVENT_API FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

  // False, with errno set, when closing reports a failure; the descriptor
  // is released either way.
  [[nodiscard]] bool close() {
    const int fd = release();
    return fd < 0 || ::close(fd) == 0 || errno == EINTR;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

// open(2) that retries when a signal interrupts it; errno tells why it failed.
inline FileDescriptor open_retrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

// A file's length, or -1 with errno set. Only the size is asked for: asking
// for a file's times makes the kernel give each later write a new time of
// its own, which costs more than the write.
inline std::int64_t size_of(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.stx_size);
}

// What stands under a path, without following a link, asked the same way:
// its kind and identity. Nothing when nothing stands there (errno says why).
struct KALVENT_API PathIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool regular = false;
  bool operator==(const PathIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};
inline std::optional<PathIdentity> identity_of(const std::string& path, int fd = AT_FDCWD) {
  struct statx status {};
  const int flags = path.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::statx(fd, path.c_str(), flags, STATX_TYPE | STATX_INO, &status) != 0) return std::nullopt;
  return PathIdentity{(std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor,
                      status.stx_ino, S_ISREG(status.stx_mode)};
}

// Writes every byte, going on after a signal interrupts; 0, or the errno of
// the failure. A write that takes no bytes counts as a full disk, so that it
// cannot loop for ever. Safe in a signal handler (write(2) only).
inline int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The same at a byte offset (pwrite(2)), which the file position does not follow.
inline int write_all_at(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<off_t>(n);
  }
  return 0;
}

// True when the descriptor is open on a directory, which the file layer
// refuses to treat as a file.
inline bool is_directory(const FileDescriptor& file) {
  struct stat status {};
  return ::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace kalvent::platform
