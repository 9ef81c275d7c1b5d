#include "remover/input_window.h"

#include <algorithm>
#include <cstring>

#include <kalvent/platform/fatal_error.h>

namespace kalvent::remover {

InputWindow::InputWindow(ByteSource& source, std::size_t size, std::size_t most_held)
    : source_(source),
      buffer_(size),
      length_(source.length()),
      most_held_(std::max(size, most_held)) {}

InputWindow::InputWindow(platform::ByteFile& file, std::size_t size)
    : owned_source_(std::make_unique<FileSource>(file)),
      source_(*owned_source_),
      buffer_(size),
      length_(source_.length()) {}

void InputWindow::release(std::int64_t offset) { released_ = std::max(released_, offset); }

std::span<const char> InputWindow::at(std::int64_t offset, std::size_t need) {
  const std::int64_t end = start_ + static_cast<std::int64_t>(filled_);
  if (offset >= start_ && offset + static_cast<std::int64_t>(need) <= end) {
    return std::span<const char>(buffer_).subspan(static_cast<std::size_t>(offset - start_),
                                                  static_cast<std::size_t>(end - offset));
  }
  return length_ ? from_file(offset, need) : from_stream(offset, need);
}

std::span<const char> InputWindow::from_file(std::int64_t offset, std::size_t need) {
  if (offset >= *length_) return {};
  const std::int64_t end = start_ + static_cast<std::int64_t>(filled_);
  const std::int64_t wanted_end =
      std::min(*length_, offset + static_cast<std::int64_t>(std::min(need, buffer_.size())));
  if (offset < start_ || wanted_end > end) {
    start_ = offset;
    filled_ = source_.read_at(offset, buffer_);
    // A file cut short while it is read would otherwise end the pass early
    // or stall it.
    if (filled_ == 0) platform::fail(platform::ErrorCode::kInputPastEnd, source_.name());
  }
  const auto from = static_cast<std::size_t>(offset - start_);
  return std::span<const char>(buffer_).subspan(from, filled_ - from);
}

std::span<const char> InputWindow::from_stream(std::int64_t offset, std::size_t need) {
  if (spill_) return from_spill(offset, need);
  // What a stream gave cannot be read again: a pass asks only for bytes
  // from its last released offset on.
  if (offset < start_) platform::fail(platform::ErrorCode::kBadRecordNumber, source_.name());
  const std::int64_t keep =
      std::min(released_, std::min(offset, start_ + static_cast<std::int64_t>(filled_)));
  if (keep > start_) {
    const auto dropped = static_cast<std::size_t>(keep - start_);
    std::memmove(buffer_.data(), buffer_.data() + dropped, filled_ - dropped);
    filled_ -= dropped;
    start_ = keep;
  }
  const auto wanted = static_cast<std::size_t>(offset - start_) + need;
  if (wanted > buffer_.size()) {
    // A tag that does not end (an unclosed "<H3" before gigabytes of text)
    // must not take the file into memory.
    if (wanted > most_held_) {
      start_spilling();
      return from_spill(offset, need);
    }
    buffer_.resize(std::min(most_held_, std::max(wanted, 2 * buffer_.size())));
  }
  while (!stream_ended_ && filled_ < wanted) {
    const std::size_t n = source_.read_at(start_ + static_cast<std::int64_t>(filled_),
                                          std::span<char>(buffer_).subspan(filled_));
    if (n == 0) stream_ended_ = true;
    filled_ += n;
  }
  const auto from = static_cast<std::size_t>(offset - start_);
  if (from >= filled_) return {};
  return std::span<const char>(buffer_).subspan(from, filled_ - from);
}

void InputWindow::start_spilling() {
  spill_ = std::make_unique<SpillFile>();
  spill_->append(std::span<const char>(buffer_).first(filled_));
  spill_start_ = start_;
  read_end_ = start_ + static_cast<std::int64_t>(filled_);
}

void InputWindow::stop_spilling(std::int64_t keep) {
  const auto kept = static_cast<std::size_t>(read_end_ - keep);
  filled_ = spill_->read_at(keep - spill_start_, std::span<char>(buffer_).first(kept));
  start_ = keep;
  spill_.reset();
}

std::span<const char> InputWindow::from_spill(std::int64_t offset, std::size_t need) {
  if (offset < spill_start_) platform::fail(platform::ErrorCode::kBadRecordNumber, source_.name());
  // Back in memory as soon as the kept bytes fit in half of it, so that the
  // rest of the stream does not go through the disk.
  const std::int64_t keep = std::min(released_, offset);
  if (read_end_ - keep <= static_cast<std::int64_t>(buffer_.size() / 2)) {
    stop_spilling(keep);
    return from_stream(offset, need);
  }
  const std::int64_t wanted_end =
      offset + static_cast<std::int64_t>(std::min(need, buffer_.size()));
  // New bytes go to the spill file as they come; the window shows the last of them.
  while (!stream_ended_ && read_end_ < wanted_end) {
    const std::size_t n = source_.read_at(read_end_, buffer_);
    if (n == 0) {
      stream_ended_ = true;
      break;
    }
    spill_->append(std::span<const char>(buffer_).first(n));
    start_ = read_end_;
    filled_ = n;
    read_end_ += static_cast<std::int64_t>(n);
  }
  if (offset >= read_end_) return {};
  if (offset < start_ ||
      std::min(wanted_end, read_end_) > start_ + static_cast<std::int64_t>(filled_)) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), read_end_ - offset));
    start_ = offset;
    filled_ = spill_->read_at(offset - spill_start_, std::span<char>(buffer_).first(count));
  }
  const auto from = static_cast<std::size_t>(offset - start_);
  return std::span<const char>(buffer_).subspan(from, filled_ - from);
}

}  // namespace kalvent::remover
