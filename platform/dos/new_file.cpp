#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "platform/fatal_error.h"
#include "platform/file_descriptor.h"

namespace kalvent::platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kMostLinksFollowed = 40;
constexpr int kMostNamingAttempts = 100;
constexpr std::string_view kStagingPrefix = ".kalvent-";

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

// Six characters for a staging file's name that no other writer is likely to pick.
std::string random_name_part() {
  static constexpr std::string_view kCharacters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
  std::string part(6, ' ');
  for (char& c : part) c = kCharacters[pick(random)];
  return part;
}

}  // namespace

NewFile::NewFile(std::string_view dos_name) : NewFile(dos_name, Staging::kUnnamed) {}

NewFile::NewFile(std::string_view dos_name, Staging staging)
    : name_(dos_name), writer_(-1, dos_name) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  open(resolve_dos_name(dos_name).string(), staging);
}

NewFile::NewFile(const HostPath& target, Staging staging)
    : name_(target.path), writer_(-1, target.path) {
  if (target.path.empty()) fail(ErrorCode::kBadFileName, target.path);
  open(target.path, staging);
}

void NewFile::open(const std::string& host_path, Staging staging) {
  const std::filesystem::path named = host_path;
  const std::filesystem::path target = through_links(named);
  target_path_ = target.string();

  // A target that may not be written is refused before any work is done;
  // the probe never truncates it.
  struct stat status {};
  if (::stat(target_path_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) fail(ErrorCode::kPermissionDenied, name_);
    if (!S_ISREG(status.st_mode)) fail(ErrorCode::kNotAFile, name_);
    if (!open_retrying(target_path_, O_WRONLY | O_NOCTTY)) fail_errno(errno, name_);
    mode_ = status.st_mode & 07777;
    replaces_existing_ = true;
    owner_ = status.st_uid;
    group_ = status.st_gid;
  } else if (errno == ENOENT) {
    // Written through, a link to nothing would make a file wherever it
    // points, outside the folder the user looks at.
    if (target != named) fail(ErrorCode::kDanglingLink, name_);
    mode_ = 0666 & ~current_umask();
  } else {
    fail_errno(errno, name_);
  }

  const std::filesystem::path directory = target.parent_path();
  directory_ = directory.empty() ? std::string(".") : directory.string();
  // Readable too, so that its bytes can be copied out should it get no name.
  if (staging == Staging::kUnnamed) file_ = open_retrying(directory_, O_TMPFILE | O_RDWR, 0600);
  // Refused (old kernel, file system without it): the real failures, if
  // any, show when the hidden file is made.
  if (!file_) open_hidden();
  writer_.retarget(file_.get());
}

NewFile::~NewFile() {
  if (!staging_path_.empty()) ::unlink(staging_path_.c_str());
}

void NewFile::open_hidden() {
  std::string pattern = directory_ + "/" + std::string(kStagingPrefix) + "XXXXXX";
  FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!file) fail(errno == ENOENT ? ErrorCode::kPathNotFound : error_from_errno(errno), name_);
  file_ = std::move(file);
  staging_path_ = std::move(pattern);
}

void NewFile::write(std::span<const char> bytes) {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  writer_.write(bytes);
}

bool NewFile::name_unnamed() {
  const std::string unnamed = "/proc/self/fd/" + std::to_string(file_.get());
  for (int attempt = 0; attempt < kMostNamingAttempts; ++attempt) {
    std::string name = directory_ + "/" + std::string(kStagingPrefix) + random_name_part();
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      staging_path_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

// Without /proc, or where the link is refused, the bytes are copied into a
// hidden file, which has a name from the start.
void NewFile::move_to_hidden() {
  const FileDescriptor unnamed = std::move(file_);
  open_hidden();
  writer_.retarget(file_.get());
  std::string chunk(kBufferSize, '\0');
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(unnamed.get(), chunk.data(), chunk.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(errno, name_);
    if (n == 0) break;
    writer_.write(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    offset += n;
  }
  writer_.flush();
}

void NewFile::settle() {
  if (replaces_existing_ && ::fchown(file_.get(), owner_, group_) != 0) {
    // Only a privileged user may give the file away; it stays the writer's.
  }
  if (::fchmod(file_.get(), static_cast<mode_t>(mode_)) != 0) fail_errno(errno, name_);
  // The new bytes reach the disk before the rename does, so that a crash
  // just after it cannot leave the old file's name on an empty file. A new
  // target has nothing to lose.
  if (replaces_existing_ && ::fsync(file_.get()) != 0) fail_errno(errno, name_);
}

void NewFile::commit() {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  writer_.flush();
  settle();
  if (staging_path_.empty()) {
    // Named only once it is on the disk, and renamed by the very next call:
    // a process killed during the sync leaves no whole copy under a hidden
    // name.
    if (name_unnamed()) {
      if (::rename(staging_path_.c_str(), target_path_.c_str()) != 0) fail_errno(errno, name_);
      staging_path_.clear();
      if (!file_.close()) fail_errno(errno, name_);
      return;
    }
    move_to_hidden();
    settle();
  }
  if (!file_.close()) fail_errno(errno, name_);
  if (::rename(staging_path_.c_str(), target_path_.c_str()) != 0) fail_errno(errno, name_);
  staging_path_.clear();
}

}  // namespace kalvent::platform
