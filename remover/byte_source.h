// Where a pass's bytes come from: a file, which can be read again at any
// offset, or a stream (standard input, a pipe, the other pass's output),
// which is read once from start to end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes from the offset (counted from 0) into the buffer; 0 only at the
  // end. A stream is only read at the offset where its last read ended.
  virtual std::size_t read_at(std::int64_t offset, std::span<char> buffer) = 0;
  // The length of a file; nothing for a stream, whose end shows when it comes.
  virtual std::optional<std::int64_t> length() const = 0;
  virtual const std::string& name() const = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::ByteFile& file) : file_(file), length_(file.length()) {}
  std::size_t read_at(std::int64_t offset, std::span<char> buffer) override {
    return file_.read_into(offset + 1, buffer);
  }
  std::optional<std::int64_t> length() const override { return length_; }
  const std::string& name() const override { return file_.name(); }

 private:
  platform::ByteFile& file_;
  std::int64_t length_;
};

class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(platform::InputStream& stream) : stream_(stream) {}
  std::size_t read_at(std::int64_t, std::span<char> buffer) override {
    return stream_.read_some(buffer);
  }
  std::optional<std::int64_t> length() const override { return std::nullopt; }
  const std::string& name() const override { return stream_.name(); }

 private:
  platform::InputStream& stream_;
};

}  // namespace kalvent::remover
