#include "remover/input_window.h"

#include <algorithm>

#include "platform/fatal_error.h"

namespace kalvent::remover {

InputWindow::InputWindow(platform::ByteFile& file, std::size_t size)
    : file_(file), buffer_(size), length_(file.length()) {}

std::span<const char> InputWindow::at(std::int64_t offset, std::size_t need) {
  if (offset >= length_) return {};
  const std::int64_t end = start_ + static_cast<std::int64_t>(filled_);
  const std::int64_t wanted_end =
      std::min(length_, offset + static_cast<std::int64_t>(std::min(need, buffer_.size())));
  if (offset < start_ || wanted_end > end) {
    start_ = offset;
    filled_ = file_.read_into(offset + 1, buffer_);
    // A file cut short while it is read would otherwise end the pass early
    // or stall it.
    if (filled_ == 0) platform::fail(platform::ErrorCode::kInputPastEnd, file_.name());
  }
  const auto from = static_cast<std::size_t>(offset - start_);
  return std::span<const char>(buffer_).subspan(from, filled_ - from);
}

}  // namespace kalvent::remover
