#include "platform/dos/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/dos/staging_files.h"
#include "platform/file_size_signal.h"
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

std::string link_source(const FileDescriptor& file) {
  return "/proc/self/fd/" + std::to_string(file.get());
}

// With SIGXFSZ ignored, a file-size limit fails the write (EFBIG) instead
// of ending the process.
int write_bytes(const FileDescriptor& file, std::string_view bytes) {
  const FileSizeSignalIgnored ignored;
  return write_all(file.get(), bytes);
}

}  // namespace

StagedFile::StagedFile(std::string directory, std::string_view bytes, std::string_view name)
    : directory_(std::move(directory)), name_(name) {
  // Made with the mode a file created under the name would have.
  file_ = open_retrying(directory_, O_TMPFILE | O_RDWR, 0666);
  // Locked before it can get a name, so that no sweeper takes it for one
  // left behind.
  if (file_) hold_staging_lock(file_.get());
  // Refused (old kernel, file system without it): the real failures, if
  // any, show when the hidden file is made.
  if (!file_) open_hidden();
  sweep_staging_files(directory_, kStagingPrefix);
  if (const int error = write_bytes(file_, bytes)) fail_errno(error, name_);
}

StagedFile::HiddenName::~HiddenName() {
  if (!path.empty()) ::unlink(path.c_str());
}

void StagedFile::open_hidden() {
  std::optional<StagingFile> made = make_staging_file(directory_, kStagingPrefix, 0666);
  if (!made) fail(errno == ENOENT ? ErrorCode::kPathNotFound : error_from_errno(errno), name_);
  file_ = std::move(made->file);
  hidden_.path = std::move(made->path);
}

void StagedFile::name_unnamed() {
  hidden_.path = link_staging_name(file_.get(), directory_, kStagingPrefix);
  if (!hidden_.path.empty()) return;
  // Without /proc, or where the link is refused: the bytes are copied into
  // a hidden file, which has a name from the start. The unnamed file goes
  // first, so that the copy needs no more room than it took.
  std::string bytes;
  {
    const FileDescriptor unnamed_file = std::move(file_);
    char chunk[4096];
    for (;;) {
      const ssize_t n =
          ::pread(unnamed_file.get(), chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail_errno(errno, name_);
      if (n == 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }
  open_hidden();
  if (const int error = write_bytes(file_, bytes)) fail_errno(error, name_);
}

bool StagedFile::place_as_new(const std::string& target) {
  if (hidden_.path.empty()) {
    // link(2) never replaces what stands under the name.
    if (::linkat(AT_FDCWD, link_source(file_).c_str(), AT_FDCWD, target.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno == EEXIST) return false;
    name_unnamed();
  }
  if (::renameat2(AT_FDCWD, hidden_.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
      0) {
    hidden_.path.clear();
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) fail_errno(errno, name_);
  // A file system that cannot refuse: the name is looked at just before.
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) return false;
  place_over(target);
  return true;
}

void StagedFile::place_over(const std::string& target) {
  // Named first: a copy made for the name is the file that must reach the disk.
  if (hidden_.path.empty()) name_unnamed();
  if (::fsync(file_.get()) != 0) fail_errno(errno, name_);
  if (::rename(hidden_.path.c_str(), target.c_str()) != 0) fail_errno(errno, name_);
  hidden_.path.clear();
}

}  // namespace kalvent::platform
