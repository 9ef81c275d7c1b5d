/*
 * Gives a file a backup by adding a second hard link to it under a staging name, then renaming
 * that link onto the path plus suffix, which replaces an older backup in one step. SuffixFault
 * checks a suffix beforehand and returns nullptr for a usable one.
 */
#include "remover/backup_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <kalvent/platform/fatal_error.h>

namespace kalvent::remover {

namespace {

// A hidden name in the backup's folder that no other run picks.
std::string staging_name(const std::string& backup) {
  static std::atomic<unsigned> made{0};
  const std::size_t slash = backup.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : backup.substr(0, slash + 1);
  return folder + ".kalvent-backup-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
}

}  // namespace

void KeepBackup(const std::string& path, std::string_view suffix, std::string_view name) {
  const std::string backup = path + std::string(suffix);
  std::string staging;
  for (;;) {
    staging = staging_name(backup);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, staging.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    // A staging name already taken is no failure: the counter has moved on, so the next turn tries
    // another.
    if (errno != EEXIST) platform::fail_errno(errno, name);
  }
  if (::rename(staging.c_str(), backup.c_str()) != 0) {
    // Saved first, since unlink may set errno anew.
    const int error = errno;
    ::unlink(staging.c_str());
    platform::fail_errno(error, std::string(name) + std::string(suffix));
  }
}

const char* SuffixFault(std::string_view suffix) {
  if (suffix.empty()) return "--in-place=SUFFIX needs a SUFFIX that is not empty";
  if (suffix.find('/') != std::string_view::npos) {
    return "--in-place=SUFFIX cannot hold '/': the backup stays beside its file";
  }
  return nullptr;
}

}  // namespace kalvent::remover
