/*
 * Names an open file by device, inode and birth time, and keeps one handle's advisory lock on it.
 * A placement drops the handle's own claim, asks the machine about other claims in this process,
 * and only then waits in the kernel; holding adds a new claim after that. Lock kind and claim move
 * together between handles, so each claim has one owner to release it.
 */
#include "platform/dos/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

OpenFileIdentity identity_of_open_file(int fd, std::string_view name) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0) {
    fail_errno(errno, name);
  }
  OpenFileIdentity identity;
  // Major 8 and minor 1 give 0x800000001: the halves cannot overlap.
  identity.device = (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
  identity.inode = status.stx_ino;
  if ((status.stx_mask & STATX_BTIME) != 0) {
    identity.birth = static_cast<std::uint64_t>(status.stx_btime.tv_sec) * 1'000'000'000u +
                     status.stx_btime.tv_nsec;
  }
  return identity;
}

void lock_descriptor(int fd, ByteFile::Lock kind, std::string_view name) {
  using Lock = ByteFile::Lock;
  // The zeroed start and length cover the whole file, however far it grows; OFD locks also require
  // l_pid to be 0.
  struct flock request {};
  request.l_type = kind == Lock::kNone ? F_UNLCK : kind == Lock::kShared ? F_RDLCK : F_WRLCK;
  request.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &request) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (old NFS mounts, a few FUSE ones) keep no locks.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) break;
    fail_errno(errno, name);
  }
}

FileLock::FileLock(FileLock&& other) noexcept
    : kind_(std::exchange(other.kind_, ByteFile::Lock::kNone)),
      claimed_(std::exchange(other.claimed_, false)),
      claimed_exclusive_(other.claimed_exclusive_),
      claimed_file_(other.claimed_file_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Must come before the fields are overwritten, since they name the claim to release.
    release_claim();
    kind_ = std::exchange(other.kind_, ByteFile::Lock::kNone);
    claimed_ = std::exchange(other.claimed_, false);
    claimed_exclusive_ = other.claimed_exclusive_;
    claimed_file_ = other.claimed_file_;
  }
  return *this;
}

void FileLock::release_claim() noexcept {
  if (!claimed_) return;
  machine().release_held_file(claimed_file_.device, claimed_file_.inode, claimed_exclusive_);
  claimed_ = false;
}

void FileLock::place(int fd, ByteFile::Lock kind, const OpenFileIdentity& file,
                     std::string_view name) {
  // The conflict question carries no handle identity, so this handle's own claim would count
  // against it. The claim is gone even if the placement then fails.
  release_claim();
  if (kind == kind_) return;
  if (kind != ByteFile::Lock::kNone &&
      machine().held_file_conflicts(file.device, file.inode, kind == ByteFile::Lock::kExclusive)) {
    fail(ErrorCode::kFileAlreadyOpen, name);
  }
  lock_descriptor(fd, kind, name);
  // Recorded only after the wait succeeded; a failure leaves the earlier kind standing.
  kind_ = kind;
}

void FileLock::hold(int fd, ByteFile::Lock kind, const OpenFileIdentity& file,
                    std::string_view name) {
  place(fd, kind, file, name);
  if (kind == ByteFile::Lock::kNone) return;
  const bool exclusive = kind == ByteFile::Lock::kExclusive;
  // Placed above, so nothing conflicts.
  claimed_ = machine().claim_held_file(file.device, file.inode, exclusive);
  claimed_exclusive_ = exclusive;
  claimed_file_ = file;
}

}  // namespace kalvent::platform
