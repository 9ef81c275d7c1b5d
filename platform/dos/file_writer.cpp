#include "platform/file_size_signal.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

FileWriter::FileWriter(int fd, std::string_view name) : fd_(fd), name_(name) {
  buffer_.reserve(kBufferSize);
}

FileWriter::FileWriter(const WorkFile& file) : FileWriter(file.descriptor(), file.name()) {}

void FileWriter::write(std::span<const char> bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  if (bytes.size() >= kBufferSize) {
    write_now(std::string_view(bytes.data(), bytes.size()));
  } else {
    buffer_.append(bytes.data(), bytes.size());
  }
}

void FileWriter::flush() {
  write_now(buffer_);
  buffer_.clear();
}

void FileWriter::write_now(std::string_view bytes) {
  // Past a file-size limit the write fails ("Disk full") instead of the
  // process ending; without a limit the signal is left as it is.
  const FileSizeSignalIgnored signal_ignored(file_size_limited());
  if (const int error = write_all(fd_, bytes)) fail_errno(error, name_);
}

}  // namespace kalvent::platform
