// A window over a pass's input, so that a pass's memory does not grow with
// the file. Over a file it slides on and reads back where it must; over a
// stream it keeps the bytes from the last released offset on, and grows
// only while one tag is longer than it, up to a bound: past that the kept
// bytes wait in a spill file and the window reads them back from there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "remover/byte_source.h"
#include "remover/spill_file.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

class InputWindow {
 public:
  static constexpr std::size_t kDefaultSize = 256 * 1024;
  static constexpr std::size_t kMostHeld = 2 * 1024 * 1024;

  // `most_held`: the memory a stream window may grow to (at least `size`).
  explicit InputWindow(ByteSource& source, std::size_t size = kDefaultSize,
                       std::size_t most_held = kMostHeld);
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
  std::span<const char> from_spill(std::int64_t offset, std::size_t need);
  void start_spilling();
  void stop_spilling(std::int64_t keep);

  std::unique_ptr<ByteSource> owned_source_;
  ByteSource& source_;
  std::vector<char> buffer_;
  std::optional<std::int64_t> length_;
  std::int64_t start_ = 0;  // the offset of buffer_[0]
  std::size_t filled_ = 0;
  std::int64_t released_ = 0;
  bool stream_ended_ = false;
  std::size_t most_held_ = 0;
  // While spilling, the spill file holds the stream's bytes from
  // spill_start_ to read_end_, and buffer_ is a view of some of them.
  std::unique_ptr<SpillFile> spill_;
  std::int64_t spill_start_ = 0;
  std::int64_t read_end_ = 0;
};

}  // namespace kalvent::remover
