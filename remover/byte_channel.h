// Bytes handed from one thread to another through a bounded buffer: the
// link pass writes, the heading pass reads them as they come, so that both
// passes run in one stream and a pipe is read only once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remover/byte_source.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

class ByteChannel {
 public:
  explicit ByteChannel(std::size_t capacity);

  // Waits while the buffer is full. After cancel() it throws Cancelled.
  void write(std::span<const char> bytes);
  // No more bytes will come.
  void close();
  // Waits for bytes; 0 once the channel is closed and empty.
  std::size_t read_some(std::span<char> buffer);
  // The reader is gone: writers stop at once.
  void cancel();

  struct Cancelled {};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> ring_;
  std::size_t head_ = 0;  // where the next read starts
  std::size_t size_ = 0;  // bytes waiting
  bool closed_ = false;
  bool cancelled_ = false;
};

// The writing end, buffered, for a pass's output.
class ChannelSink final : public platform::ByteSink {
 public:
  explicit ChannelSink(ByteChannel& channel) : channel_(channel) {}
  using ByteSink::write;
  void write(std::span<const char> bytes) override;
  void flush();

 private:
  ByteChannel& channel_;
  std::string buffer_;
};

// The reading end, for the next pass's window.
class ChannelSource final : public ByteSource {
 public:
  ChannelSource(ByteChannel& channel, std::string name)
      : channel_(channel), name_(std::move(name)) {}
  std::size_t read_at(std::int64_t, std::span<char> buffer) override {
    return channel_.read_some(buffer);
  }
  std::optional<std::int64_t> length() const override { return std::nullopt; }
  const std::string& name() const override { return name_; }

 private:
  ByteChannel& channel_;
  std::string name_;
};

}  // namespace kalvent::remover
