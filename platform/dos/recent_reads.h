// The last few small reads past the cache under the exclusive lock, which a
// change's journal takes its old bytes from without reading them again; a
// read that ended early tells the file's length as well.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kalvent::platform {

class RecentReads {
 public:
  static constexpr std::size_t kMostBytes = 32;

  void remember(std::int64_t offset, std::span<const char> bytes, bool reached_end) {
    if (bytes.size() > kMostBytes) return;
    Read& read = reads_[next_];
    next_ = (next_ + 1) % reads_.size();
    read.offset = offset;
    read.size = bytes.size();
    read.reached_end = reached_end;
    std::copy(bytes.begin(), bytes.end(), read.bytes.begin());
  }
  void forget() {
    for (Read& read : reads_) read.offset = -1;
  }
  // The bytes at the offset, when a read held them all.
  std::optional<std::string> bytes_at(std::int64_t offset, std::size_t count) const {
    for (const Read& read : reads_) {
      if (read.offset >= 0 && read.offset <= offset &&
          offset + static_cast<std::int64_t>(count) <=
              read.offset + static_cast<std::int64_t>(read.size)) {
        return std::string(read.bytes.data() + (offset - read.offset), count);
      }
    }
    return std::nullopt;
  }
  // The file's length, when a read saw where it ends.
  std::optional<std::int64_t> length() const {
    for (const Read& read : reads_) {
      if (read.offset >= 0 && read.reached_end) {
        return read.offset + static_cast<std::int64_t>(read.size);
      }
    }
    return std::nullopt;
  }

 private:
  struct Read {
    std::int64_t offset = -1;
    std::size_t size = 0;
    bool reached_end = false;
    std::array<char, kMostBytes> bytes{};
  };
  std::array<Read, 4> reads_{};
  std::size_t next_ = 0;
};

}  // namespace kalvent::platform
