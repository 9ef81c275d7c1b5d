#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos/link_target.h"
#include "platform/dos/name_lookup.h"
#include "platform/dos/staged_file.h"
#include <kalvent/platform/dos/kept_file.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

// The host path of the name; a DOS name matching several host names does
// not tell which one is meant, so none of them is touched.
DosNameLookup look_up(std::string_view dos_name) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  DosNameLookup lookup = look_up_dos_name(dos_name);
  if (lookup.outcome == DosNameLookup::Outcome::kMissingDirectory) {
    fail(ErrorCode::kPathNotFound, dos_name);
  }
  if (lookup.outcome == DosNameLookup::Outcome::kAmbiguous) {
    fail(ErrorCode::kWorkFileNameInUse, dos_name);
  }
  return lookup;
}

std::string read_from_start(const FileDescriptor& file, std::size_t count,
                            std::string_view dos_name) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(file.get(), bytes.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(errno, dos_name);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// True when the file begins with the signature, as one that an earlier
// write made does.
bool begins_with(const std::string& host_path, std::string_view signature,
                 std::string_view dos_name) {
  const FileDescriptor file =
      open_retrying(host_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  return file && read_from_start(file, signature.size(), dos_name) == signature;
}

// False when nothing stands under the name; true for an earlier file, which
// may be replaced: an empty regular file (a write killed before its bytes
// came) or one that begins with the signature. Anything else stops the run.
bool stands_earlier(const std::string& host_path, std::string_view signature,
                    std::string_view dos_name) {
  struct stat status {};
  if (::lstat(host_path.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    fail_errno(errno, dos_name);
  }
  if (!S_ISREG(status.st_mode) ||
      (status.st_size != 0 && !begins_with(host_path, signature, dos_name))) {
    fail(ErrorCode::kWorkFileNameInUse, dos_name);
  }
  if (::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0) {
    fail(ErrorCode::kPermissionDenied, dos_name);
  }
  return true;
}

std::string directory_of(const std::string& host_path) {
  const std::filesystem::path directory = std::filesystem::path(host_path).parent_path();
  return directory.empty() ? std::string(".") : directory.string();
}

}  // namespace

void write_kept_file(std::string_view dos_name, std::string_view bytes,
                     std::string_view signature) {
  const std::filesystem::path named = look_up(dos_name).host_path;
  // Through a link, the file it names is the one looked at and replaced.
  const std::filesystem::path target = through_links(named);
  const std::string host_path = target.string();
  // Refused before anything is written; a link to nothing would make a
  // file wherever it points.
  if (!stands_earlier(host_path, signature, dos_name) && target != named) {
    fail(ErrorCode::kWorkFileNameInUse, dos_name);
  }
  StagedFile staged(directory_of(host_path), bytes, dos_name);
  // Looked at again just before the name is taken: whatever came under it
  // since is refused the same way.
  if (stands_earlier(host_path, signature, dos_name)) {
    staged.place_over(host_path);
  } else if (!staged.place_as_new(host_path)) {
    fail(ErrorCode::kWorkFileNameInUse, dos_name);
  }
}

std::string read_kept_file(std::string_view dos_name, std::size_t count) {
  const DosNameLookup lookup = look_up(dos_name);
  if (lookup.outcome == DosNameLookup::Outcome::kNew) fail(ErrorCode::kFileNotFound, dos_name);
  // Never waiting: a FIFO opens at once and is then refused. A link is
  // read through, as it is written through.
  const FileDescriptor file = open_retrying(through_links(lookup.host_path).string(),
                                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!file) {
    if (errno == ELOOP) fail(ErrorCode::kWorkFileNameInUse, dos_name);
    fail_errno(errno, dos_name);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail_errno(errno, dos_name);
  if (!S_ISREG(status.st_mode)) fail(ErrorCode::kWorkFileNameInUse, dos_name);
  return read_from_start(file, count, dos_name);
}

}  // namespace kalvent::platform
