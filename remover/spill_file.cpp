/*
 * Keeps a growing run of bytes in a nameless temporary file: append writes at the end and read_at
 * copies a part back. Both pass explicit offsets, so neither depends on where the other left off,
 * and size_ alone marks where the bytes end. Failures are reported under the folder's name, since
 * the file has none.
 */
#include "remover/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <kalvent/platform/fatal_error.h>

namespace kalvent::remover {

namespace {

std::string temporary_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    const char* named = std::getenv("TMPDIR");
    platform::fail(platform::ErrorCode::kPathNotFound, named != nullptr ? named : "/tmp");
  }
  return folder.string();
}

}  // namespace

SpillFile::SpillFile() : folder_(temporary_folder()) {
  file_ = platform::open_retrying(folder_, O_TMPFILE | O_RDWR, 0600);
  if (file_) return;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string pattern = folder_ + "/.kalvent-spill-XXXXXX";
  // mkostemp puts the real name into the pattern, which the unlink below then uses.
  file_ = platform::FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!file_) {
    platform::fail(
        errno == ENOENT ? platform::ErrorCode::kPathNotFound : platform::error_from_errno(errno),
        folder_);
  }
  ::unlink(pattern.c_str());
}

void SpillFile::append(std::span<const char> bytes) {
  const int error = platform::write_all_at(
      file_.get(), std::string_view(bytes.data(), bytes.size()), static_cast<off_t>(size_));
  if (error != 0) platform::fail_errno(error, folder_);
  // Advanced only after the whole write has succeeded, so read_at does not count on bytes that
  // never arrived.
  size_ += static_cast<std::int64_t>(bytes.size());
}

std::size_t SpillFile::read_at(std::int64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  // With 100 bytes held, offset 90 and a buffer of 20 give 10; an offset at or past the end gives
  // 0.
  while (done < buffer.size() && offset + static_cast<std::int64_t>(done) < size_) {
    const ssize_t n = ::pread(file_.get(), buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) platform::fail_errno(errno, folder_);
    // The file is shorter than what was appended; without this stop the loop would repeat forever.
    if (n == 0) platform::fail(platform::ErrorCode::kInputPastEnd, folder_);
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace kalvent::remover
