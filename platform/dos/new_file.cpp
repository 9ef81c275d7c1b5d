#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/dos/link_target.h"
#include "platform/dos/staging_files.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// umask(2) is read only by setting it; the file layer runs on one thread.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// File systems whose syncfs(2) writes every file's bytes and waits for
// them, so that one call makes a whole group durable. Elsewhere (a network
// or FUSE file system may answer it without a flush) each file is synced.
bool syncs_whole_file_system(int fd) {
  struct statfs status {};
  if (::fstatfs(fd, &status) != 0) return false;
  switch (static_cast<unsigned long>(status.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// The target's extended attributes, its ACL among them, on the file that
// replaces it; one the file system or the user may not set is left out.
void copy_extended_attributes(const std::string& from, int to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
  if (listed <= 0) return;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) continue;
    ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
  }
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

NewFile::NewFile(std::string_view name, const CheckedTarget& target)
    : name_(name),
      target_path_(target.path),
      writer_(-1, name),
      mode_(target.mode & 07777),
      replaces_existing_(true),
      owner_(target.owner),
      group_(target.group),
      device_(target.device) {
  const std::filesystem::path directory = std::filesystem::path(target_path_).parent_path();
  directory_ = directory.empty() ? std::string(".") : directory.string();
  open_staging(Staging::kUnnamed);
}

void NewFile::open(const std::string& host_path, Staging staging) {
  const std::filesystem::path named = host_path;
  const std::filesystem::path target = through_links(named);
  target_path_ = target.string();

  // A target that may not be written is refused before any work is done;
  // the probe never truncates it.
  struct stat status {};
  if (::stat(target_path_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) fail(ErrorCode::kIsADirectory, name_);
    if (!S_ISREG(status.st_mode)) fail(ErrorCode::kNotAFile, name_);
    if (!open_retrying(target_path_, O_WRONLY | O_NOCTTY)) fail_errno(errno, name_);
    mode_ = status.st_mode & 07777;
    replaces_existing_ = true;
    owner_ = status.st_uid;
    group_ = status.st_gid;
    device_ = status.st_dev;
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
  open_staging(staging);
}

void NewFile::open_staging(Staging staging) {
  // Readable too, so that its bytes can be copied out should it get no name.
  if (staging == Staging::kUnnamed) file_ = open_retrying(directory_, O_TMPFILE | O_RDWR, 0600);
  // Locked before it can get a name, so that no sweeper takes it for one
  // left behind.
  if (file_) hold_staging_lock(file_.get());
  // Refused (old kernel, file system without it): the real failures, if
  // any, show when the hidden file is made.
  if (!file_) open_hidden();
  writer_.retarget(file_.get());
  sweep_staging_files(directory_, kStagingPrefix);
}

NewFile::~NewFile() {
  if (!staging_path_.empty()) ::unlink(staging_path_.c_str());
}

void NewFile::open_hidden() {
  synced_ = false;
  std::optional<StagingFile> made = make_staging_file(directory_, kStagingPrefix, 0600);
  if (!made) fail(errno == ENOENT ? ErrorCode::kPathNotFound : error_from_errno(errno), name_);
  file_ = std::move(made->file);
  staging_path_ = std::move(made->path);
}

void NewFile::write(std::span<const char> bytes) {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  writer_.write(bytes);
}

bool NewFile::name_unnamed() {
  staging_path_ = link_staging_name(file_.get(), directory_, kStagingPrefix);
  return !staging_path_.empty();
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
  take_over_target();
  // The new bytes reach the disk before the rename does, so that a crash
  // just after it cannot leave the old file's name on an empty file. A new
  // target has nothing to lose.
  if (needs_sync()) sync();
}

void NewFile::take_over_target() {
  if (replaces_existing_ && ::fchown(file_.get(), owner_, group_) != 0) {
    // Only a privileged user may give the file away; it stays the writer's.
  }
  if (::fchmod(file_.get(), static_cast<mode_t>(mode_)) != 0) fail_errno(errno, name_);
  if (replaces_existing_) copy_extended_attributes(target_path_, file_.get());
}

void NewFile::sync() {
  if (::fsync(file_.get()) != 0) fail_errno(errno, name_);
  synced_ = true;
}

void NewFile::commit() {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  writer_.flush();
  settle();
  place();
}

void NewFile::place() {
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
  // The lock stays, through another descriptor of the same open file, until
  // the name is gone.
  const FileDescriptor lock(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
  if (!lock) fail_errno(errno, name_);
  if (!file_.close()) fail_errno(errno, name_);
  if (::rename(staging_path_.c_str(), target_path_.c_str()) != 0) fail_errno(errno, name_);
  staging_path_.clear();
}

std::vector<std::exception_ptr> NewFile::commit_together(std::span<NewFile* const> files) {
  std::vector<std::exception_ptr> failures(files.size());
  const auto each = [&](auto&& step) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (failures[i]) continue;
      try {
        step(*files[i]);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  each([](NewFile& file) {
    if (!file.file_) fail(ErrorCode::kBadFileName, file.name_);
    file.writer_.flush();
    file.take_over_target();
  });

  // One flush for each file system that holds two or more of them; a
  // failed one may belong to any file there, so each is then synced itself.
  std::vector<std::uint64_t> devices;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const NewFile& file = *files[i];
    if (failures[i] || !file.needs_sync()) continue;
    if (std::find(devices.begin(), devices.end(), file.device_) != devices.end()) continue;
    devices.push_back(file.device_);
    std::vector<NewFile*> sharing;
    for (std::size_t j = i; j < files.size(); ++j) {
      if (!failures[j] && files[j]->needs_sync() && files[j]->device_ == file.device_) {
        sharing.push_back(files[j]);
      }
    }
    if (sharing.size() < 2 || !syncs_whole_file_system(file.file_.get())) continue;
    if (::syncfs(file.file_.get()) != 0) continue;
    for (NewFile* synced : sharing) synced->synced_ = true;
  }
  each([](NewFile& file) {
    if (file.needs_sync()) file.sync();
  });
  each([](NewFile& file) { file.place(); });
  return failures;
}

}  // namespace kalvent::platform
