#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/dos/name_lookup.h"
#include "platform/dos/staging_files.h"
#include "platform/file_size_signal.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

// umask(2) is read only by setting it; the file layer runs on one thread.
mode_t umask_now() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The staging file's name, removed on every way out unless it was renamed
// away; the lock keeps sweepers off it until then.
struct StagedName {
  std::string path;
  FileDescriptor lock;
  ~StagedName() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

void create_file_whole(std::string_view dos_name, std::string_view bytes) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  const DosNameLookup lookup = look_up_dos_name(dos_name);
  switch (lookup.outcome) {
    case DosNameLookup::Outcome::kFound:
    case DosNameLookup::Outcome::kAmbiguous:
      fail(ErrorCode::kFileAlreadyExists, dos_name);
    case DosNameLookup::Outcome::kMissingDirectory:
      fail(ErrorCode::kPathNotFound, dos_name);
    case DosNameLookup::Outcome::kNew:
      break;
  }
  const std::string target = lookup.host_path.string();
  const std::string::size_type slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash);

  std::optional<StagingFile> staging = make_staging_file(directory, kStagingPrefix, 0600);
  if (!staging) {
    fail(errno == ENOENT ? ErrorCode::kPathNotFound : error_from_errno(errno), dos_name);
  }
  FileDescriptor file = std::move(staging->file);
  const StagedName staged{std::move(staging->path),
                          FileDescriptor(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0))};
  if (!staged.lock) fail_errno(errno, dos_name);
  sweep_staging_files(directory, kStagingPrefix);
  const FileSizeSignalIgnored signal_ignored(file_size_limited());
  if (const int error = write_all_at(file.get(), bytes, 0)) fail_errno(error, dos_name);
  if (::fchmod(file.get(), 0666 & ~umask_now()) != 0) fail_errno(errno, dos_name);
  if (::fsync(file.get()) != 0) fail_errno(errno, dos_name);
  if (!file.close()) fail_errno(errno, dos_name);
  // link(2), unlike rename(2), never replaces what stands under the name.
  if (::link(staged.path.c_str(), target.c_str()) == 0) return;
  if (errno == EEXIST) fail(ErrorCode::kFileAlreadyExists, dos_name);
  if (errno != EPERM && errno != EOPNOTSUPP) fail_errno(errno, dos_name);
  // A file system without links (FAT): made under its name, and removed
  // again should the write fail.
  FileDescriptor direct =
      open_retrying(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666 & ~umask_now());
  if (!direct) {
    if (errno == EEXIST) fail(ErrorCode::kFileAlreadyExists, dos_name);
    fail_errno(errno, dos_name);
  }
  StagedName made{target, {}};
  if (const int error = write_all_at(direct.get(), bytes, 0)) fail_errno(error, dos_name);
  if (!direct.close()) fail_errno(errno, dos_name);
  made.path.clear();
}

}  // namespace kalvent::platform
