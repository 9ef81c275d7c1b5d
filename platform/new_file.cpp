#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/dos_names.h"
#include "platform/fatal_error.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"

namespace kalvent::platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kMostLinksFollowed = 40;

// The file a link points to, through any chain of links, so that the link
// stays and the file it names is replaced.
std::filesystem::path through_links(std::filesystem::path path) {
  for (int i = 0; i < kMostLinksFollowed; ++i) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// umask(2) is read only by setting it; the file layer runs on one thread.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

void write_all(int fd, const char* data, std::size_t size, std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(errno, name);
    if (n == 0) fail(ErrorCode::kDiskFull, name);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

NewFile::NewFile(std::string_view dos_name) : name_(dos_name) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  const std::filesystem::path target = through_links(resolve_dos_name(dos_name));
  target_path_ = target.string();

  // A target that may not be written is refused before any work is done;
  // the probe never truncates it.
  struct stat status {};
  if (::stat(target_path_.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) fail(ErrorCode::kPermissionDenied, dos_name);
    if (!open_retrying(target_path_, O_WRONLY | O_NOCTTY)) fail_errno(errno, dos_name);
    mode_ = status.st_mode & 07777;
    replaces_existing_ = true;
    owner_ = status.st_uid;
    group_ = status.st_gid;
  } else if (errno == ENOENT) {
    mode_ = 0666 & ~current_umask();
  } else {
    fail_errno(errno, dos_name);
  }

  const std::filesystem::path directory = target.parent_path();
  std::string pattern =
      (directory.empty() ? std::filesystem::path(".kalvent-XXXXXX") : directory / ".kalvent-XXXXXX")
          .string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail(errno == ENOENT ? ErrorCode::kPathNotFound : error_from_errno(errno), dos_name);
  fd_ = fd;
  staging_path_ = std::move(pattern);
  buffer_.reserve(kBufferSize);
}

NewFile::~NewFile() {
  FileDescriptor closing(fd_);
  closing.close();
  if (!staging_path_.empty()) ::unlink(staging_path_.c_str());
}

void NewFile::write(std::span<const char> bytes) {
  if (fd_ < 0) fail(ErrorCode::kBadFileName, name_);
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  if (bytes.size() >= kBufferSize) {
    write_all(fd_, bytes.data(), bytes.size(), name_);
  } else {
    buffer_.append(bytes.data(), bytes.size());
  }
}

void NewFile::flush() {
  write_all(fd_, buffer_.data(), buffer_.size(), name_);
  buffer_.clear();
}

void NewFile::commit() {
  if (fd_ < 0) fail(ErrorCode::kBadFileName, name_);
  flush();
  if (replaces_existing_ && ::fchown(fd_, owner_, group_) != 0) {
    // Only a privileged user may give the file away; it stays the writer's.
  }
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) fail_errno(errno, name_);
  FileDescriptor closing(std::exchange(fd_, -1));
  if (!closing.close()) fail_errno(errno, name_);
  if (::rename(staging_path_.c_str(), target_path_.c_str()) != 0) fail_errno(errno, name_);
  staging_path_.clear();
}

}  // namespace kalvent::platform
