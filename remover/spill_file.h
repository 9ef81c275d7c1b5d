// Bytes a stream window cannot keep in memory, in a file without a name in
// the temporary folder ($TMPDIR, else /tmp), which goes with the process
// however it ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <kalvent/platform/file_descriptor.h>

namespace kalvent::remover {

class SpillFile {
 public:
  SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Bytes added at the end; a failure (a full disk) is fatal.
  void append(std::span<const char> bytes);
  // Fills the buffer from the offset, as far as the file reaches; returns the count.
  std::size_t read_at(std::int64_t offset, std::span<char> buffer);

 private:
  std::string folder_;
  platform::FileDescriptor file_;
  std::int64_t size_ = 0;
};

}  // namespace kalvent::remover
