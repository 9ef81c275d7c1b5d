/*
 * Passes bytes between threads through a ring guarded by one mutex, with one condition variable
 * for both sides. Writers wait for room and readers for bytes or the close. ChannelSink gathers
 * small writes first, so it must be flushed before the channel is closed.
 */
#include "remover/byte_channel.h"

#include <algorithm>

namespace kalvent::remover {

namespace {

constexpr std::size_t kSinkBuffer = 64 * 1024;

}  // namespace

ByteChannel::ByteChannel(std::size_t capacity) : ring_(capacity) {}

void ByteChannel::write(std::span<const char> bytes) {
  std::unique_lock lock(mutex_);
  while (!bytes.empty()) {
    changed_.wait(lock, [&] { return cancelled_ || size_ < ring_.size(); });
    if (cancelled_) throw Cancelled{};
    // Copies stop at the ring's end: with 8 places, head_ 6 and size_ 1, tail is 7 and one byte
    // fits before the next round starts at 0.
    const std::size_t tail = (head_ + size_) % ring_.size();
    const std::size_t room = std::min(ring_.size() - size_, ring_.size() - tail);
    const std::size_t count = std::min(room, bytes.size());
    std::copy_n(bytes.data(), count, ring_.data() + tail);
    size_ += count;
    bytes = bytes.subspan(count);
    changed_.notify_all();
  }
}

void ByteChannel::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void ByteChannel::cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

std::size_t ByteChannel::read_some(std::span<char> buffer) {
  std::unique_lock lock(mutex_);
  // Bytes still waiting after close() are handed out before 0 is returned.
  changed_.wait(lock, [&] { return size_ > 0 || closed_; });
  std::size_t done = 0;
  while (size_ > 0 && done < buffer.size()) {
    const std::size_t count = std::min({size_, ring_.size() - head_, buffer.size() - done});
    std::copy_n(ring_.data() + head_, count, buffer.data() + done);
    head_ = (head_ + count) % ring_.size();
    size_ -= count;
    done += count;
  }
  changed_.notify_all();
  return done;
}

void ChannelSink::write(std::span<const char> bytes) {
  // Flushing first keeps the order when a large write bypasses the buffer.
  if (buffer_.size() + bytes.size() > kSinkBuffer) flush();
  if (bytes.size() >= kSinkBuffer) {
    channel_.write(bytes);
  } else {
    buffer_.append(bytes.data(), bytes.size());
  }
}

void ChannelSink::flush() {
  channel_.write(buffer_);
  buffer_.clear();
}

}  // namespace kalvent::remover
