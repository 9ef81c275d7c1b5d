// A window over a pass's input, so that a pass's memory does not grow with
// the file. Over a file it slides on and reads back where it must; over a
// stream it keeps the bytes from the last released offset on and grows only
// while one tag is longer than it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/dos/files.h"
#include "remover/byte_source.h"

namespace kalvent::remover {

class InputWindow {
 public:
  static constexpr std::size_t kDefaultSize = 256 * 1024;

  explicit InputWindow(ByteSource& source, std::size_t size = kDefaultSize);
  explicit InputWindow(platform::ByteFile& file, std::size_t size = kDefaultSize);

  // The bytes from offset (counted from 0) to the end of the window; at
  // least `need` of them unless the input ends sooner. Empty at the end.
  std::span<const char> at(std::int64_t offset, std::size_t need = 1);
  // Bytes before the offset will not be asked for again.
  void release(std::int64_t offset);
  // The bytes the window holds room for now.
  std::size_t capacity() const { return buffer_.size(); }

 private:
  std::span<const char> from_file(std::int64_t offset, std::size_t need);
  std::span<const char> from_stream(std::int64_t offset, std::size_t need);

  std::unique_ptr<ByteSource> owned_source_;
  ByteSource& source_;
  std::vector<char> buffer_;
  std::optional<std::int64_t> length_;
  std::int64_t start_ = 0;  // the offset of buffer_[0]
  std::size_t filled_ = 0;
  std::int64_t released_ = 0;
  bool stream_ended_ = false;
};

}  // namespace kalvent::remover
