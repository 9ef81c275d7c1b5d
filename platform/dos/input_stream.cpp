/*
 * Reads a stream of bytes in order, from standard input or from a file opened by its DOS name.
 */
#include <unistd.h>

#include <cerrno>

#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

InputStream::InputStream(std::string_view dos_name) : name_(dos_name) {
  if (dos_name == kStandardStream) {
    // owned_ stays empty, so this object does not own standard input.
    fd_ = STDIN_FILENO;
    return;
  }
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  // A FIFO waits here for its writer, as reading one does in a shell.
  owned_ = open_retrying(resolve_dos_name(dos_name).string(), O_RDONLY | O_NOCTTY);
  if (!owned_) fail_errno(errno, dos_name);
  // A directory opens for reading without error, so it is refused here.
  if (is_directory(owned_)) fail(ErrorCode::kPermissionDenied, dos_name);
  fd_ = owned_.get();
}

// May return fewer bytes than asked; 0 for a non-empty buffer means the end.
std::size_t InputStream::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail_errno(errno, name_);
  }
}

}  // namespace kalvent::platform
