#include "platform/dos/staging_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace kalvent::platform {

namespace {

constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomPart = 6;
constexpr int kMostNamingAttempts = 100;

std::string random_path(const std::string& directory, std::string_view prefix) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string path = directory + "/" + std::string(prefix);
  for (std::size_t i = 0; i < kRandomPart; ++i) path += kNameCharacters[pick(random)];
  return path;
}

// The whole file, now and as it grows.
bool lock_whole(int fd, short type, int command) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  while (::fcntl(fd, command, &request) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the name in the directory names the open file, not something
// that took its place.
bool names_file(int directory_fd, const char* name, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(directory_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &opened) == 0 && same_file(named, opened);
}

// Writable where it may be, so that sweepers exclude each other too; a
// staging file that took a read-only target's mode is opened to read.
std::pair<FileDescriptor, short> open_to_lock(int directory_fd, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  FileDescriptor file(::openat(directory_fd, name, O_RDWR | kFlags));
  if (file || errno != EACCES) return {std::move(file), F_WRLCK};
  return {FileDescriptor(::openat(directory_fd, name, O_RDONLY | kFlags)), F_RDLCK};
}

// Removed only while locked by the sweeper and still under its name: a
// live writer holds its lock until its file's name is gone, and a writer
// that made its file just now finds it gone once it takes the lock.
void remove_if_stale(int directory_fd, const char* name) {
  struct stat named {};
  if (::fstatat(directory_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  // Looked at first: opening a device or a FIFO may do something.
  if (!S_ISREG(named.st_mode)) return;
  const auto [file, lock_type] = open_to_lock(directory_fd, name);
  if (!file) return;
  // EAGAIN or EACCES: a live writer holds it.
  if (!lock_whole(file.get(), lock_type, F_OFD_SETLK)) return;
  if (names_file(directory_fd, name, file.get())) ::unlinkat(directory_fd, name, 0);
}

}  // namespace

bool is_staging_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return name.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

bool hold_staging_lock(int fd) { return lock_whole(fd, F_WRLCK, F_OFD_SETLKW); }

std::optional<StagingFile> make_staging_file(const std::string& directory, std::string_view prefix,
                                             mode_t mode) {
  for (int attempt = 0; attempt < kMostNamingAttempts; ++attempt) {
    std::string path = random_path(directory, prefix);
    FileDescriptor file =
        open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode);
    if (!file) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // A sweeper may have removed it between the open and the lock.
    if (!hold_staging_lock(file.get()) || names_file(AT_FDCWD, path.c_str(), file.get())) {
      return StagingFile{std::move(file), std::move(path)};
    }
  }
  errno = EEXIST;
  return std::nullopt;
}

std::string link_staging_name(int fd, const std::string& directory, std::string_view prefix) {
  const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kMostNamingAttempts; ++attempt) {
    std::string path = random_path(directory, prefix);
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

void sweep_staging_files(const std::string& directory, std::string_view prefix) {
  const int saved = errno;
  const FileDescriptor directory_fd = open_retrying(directory, O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (directory_fd) sweep_staging_files(directory_fd.get(), prefix);
  errno = saved;
}

void sweep_staging_files(int directory_fd, std::string_view prefix) {
  const int saved = errno;
  // A listing of its own, so that the caller's descriptor keeps its place.
  const int listed = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(listed < 0 ? nullptr : ::fdopendir(listed),
                                                    ::closedir);
  if (!listing) {
    if (listed >= 0) ::close(listed);
    errno = saved;
    return;
  }
  // Names gathered first: a removal does not disturb the listing then.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (is_staging_name(entry->d_name, prefix)) names.emplace_back(entry->d_name);
  }
  for (const std::string& name : names) remove_if_stale(directory_fd, name.c_str());
  errno = saved;
}

}  // namespace kalvent::platform
