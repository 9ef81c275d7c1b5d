// A fixed-size window that slides over a file read from start to end, and
// reads back where it must, so a pass's memory does not grow with the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dos/files.h"

namespace kalvent::remover {

class InputWindow {
 public:
  static constexpr std::size_t kDefaultSize = 256 * 1024;

  explicit InputWindow(platform::ByteFile& file, std::size_t size = kDefaultSize);

  std::int64_t length() const { return length_; }

  // The bytes from offset (counted from 0) to the end of the window; at
  // least `need` of them unless the file ends sooner. Empty at the end.
  std::span<const char> at(std::int64_t offset, std::size_t need = 1);

 private:
  platform::ByteFile& file_;
  std::vector<char> buffer_;
  std::int64_t length_;
  std::int64_t start_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace kalvent::remover
