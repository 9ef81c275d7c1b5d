/*
 * Gives an input's bytes through one descriptor, by offset for a regular file and in order for
 * anything else, the choice resting on the status taken in the constructor. Bytes that head()
 * takes from a stream stay in head_, and read_at() hands them out before it reads on. So head()
 * belongs before the reading, and read_all() gives a whole stream only when read_at() has not yet
 * used any of it.
 */
#include "remover/host_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::remover {

HostInput::HostInput(std::string_view path) : name_(path) {
  if (path == platform::kStandardStream) {
    fd_ = STDIN_FILENO;
  } else {
    if (path.empty()) platform::fail(platform::ErrorCode::kBadFileName, path);
    // A FIFO waits here for its writer, as reading one does in a shell.
    owned_ = platform::open_retrying(name_, O_RDONLY | O_NOCTTY);
    if (!owned_) platform::fail_errno(errno, path);
    fd_ = owned_.get();
  }
  if (::fstat(fd_, &status_) != 0) platform::fail_errno(errno, path);
  // Standard input that is a folder fails at its first read, as always.
  if (S_ISDIR(status_.st_mode) && fd_ != STDIN_FILENO) {
    platform::fail(platform::ErrorCode::kIsADirectory, path);
  }
}

std::string_view HostInput::head(std::size_t count) {
  if (is_file()) {
    head_.resize(count);
    head_.resize(raw_read(0, head_));
    return head_;
  }
  // A pipe may give fewer bytes than asked for, so this goes on until `count` are held or the
  // stream ends. Bytes held from an earlier call count too.
  while (head_.size() < count) {
    std::string more(count - head_.size(), '\0');
    const std::size_t n = raw_read(0, more);
    if (n == 0) break;
    head_.append(more.data(), n);
  }
  return head_;
}

std::size_t HostInput::read_at(std::int64_t offset, std::span<char> buffer) {
  if (!is_file() && head_served_ < head_.size()) {
    const std::size_t n = std::min(buffer.size(), head_.size() - head_served_);
    std::copy_n(head_.data() + head_served_, n, buffer.data());
    head_served_ += n;
    return n;
  }
  return raw_read(offset, buffer);
}

std::size_t HostInput::raw_read(std::int64_t offset, std::span<char> buffer) {
  for (;;) {
    // pread takes no notice of the descriptor's position, so standard input redirected from a
    // regular file is read from its byte 0 too.
    const ssize_t n = is_file() ? ::pread(fd_, buffer.data(), buffer.size(), offset)
                                : ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) platform::fail_errno(errno, name_);
  }
}

std::optional<std::int64_t> HostInput::length() const {
  if (!is_file()) return std::nullopt;
  return static_cast<std::int64_t>(status_.st_size);
}

std::string HostInput::read_all() {
  // Read straight into the text, grown a megabyte past what a file's size
  // said when it grows while read.
  std::string bytes(is_file() ? static_cast<std::size_t>(status_.st_size) : 0, '\0');
  std::size_t done = 0;
  for (;;) {
    // A read into an empty buffer would return 0 and pass for the end. A 300-byte file thus gets a
    // second read, into the new megabyte, and ends when that gives 0.
    if (done == bytes.size()) bytes.resize(done + (1 << 20));
    const std::size_t n = read_at(static_cast<std::int64_t>(done),
                                  std::span<char>(bytes.data() + done, bytes.size() - done));
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  return bytes;
}

bool NamesStandardOutput(std::string_view path) {
  if (path == platform::kStandardStream) return true;
  struct stat named {};
  struct stat out {};
  if (::stat(std::string(path).c_str(), &named) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) {
    return false;
  }
  // Device and inode together tell one file from another, so a different path to the same pipe or
  // terminal matches too.
  return !S_ISREG(out.st_mode) && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

}  // namespace kalvent::remover
