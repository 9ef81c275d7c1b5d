// The hidden files a writer stages new bytes in beside their target, named a
// prefix and six random letters or digits (".kalvent-a1B2c3"). While its name
// stands, a staging file's writer holds an exclusive lock of its open file
// (an OFD lock, which the writer's own process's other descriptors meet as
// well); a staging file that no one holds was left by a killed writer, and
// the next writer staging in that folder removes it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

inline constexpr std::string_view kStagingPrefix = ".kalvent-";

struct StagingFile {
  FileDescriptor file;  // read and write; holds the lock
  std::string path;     // the directory, "/", the name
};

// A new staging file in the directory, made with `mode` (less the umask),
// locked and under its name; nothing, with errno set, when none can be made.
std::optional<StagingFile> make_staging_file(const std::string& directory, std::string_view prefix,
                                             mode_t mode);

// Locks an open file as its writer's, waiting out a sweeper that is looking
// at it. False where the file system has no such locks: the file goes
// unlocked, and no sweeper can lock it to remove it either.
bool hold_staging_lock(int fd);

// A staging name in the directory for a file without one (O_TMPFILE),
// which should be locked first; the path, or empty with errno set.
std::string link_staging_name(int fd, const std::string& directory, std::string_view prefix);

// Removes the directory's staging files of the prefix that no live writer
// holds. Anything else stays as it is: other names, links, directories, a
// file that cannot be opened or locked. Never fails, and keeps errno.
void sweep_staging_files(const std::string& directory, std::string_view prefix);
void sweep_staging_files(int directory_fd, std::string_view prefix);

// Whether a file's name (no directory) is the prefix and six letters or digits.
bool is_staging_name(std::string_view name, std::string_view prefix);

}  // namespace kalvent::platform
