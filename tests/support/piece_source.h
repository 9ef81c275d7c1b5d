// A stream handed out in pieces of a fixed size, which fails the test if it
// is asked to read back, and a sink that gathers what is written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "remover/byte_source.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::testing {

class PieceSource final : public remover::ByteSource {
 public:
  PieceSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t read_at(std::int64_t offset, std::span<char> buffer) override {
    EXPECT_EQ(offset, static_cast<std::int64_t>(given_)) << "a stream was asked to read back";
    const std::size_t count = std::min({piece_, buffer.size(), bytes_.size() - given_});
    std::copy_n(bytes_.data() + given_, count, buffer.data());
    given_ += count;
    return count;
  }
  std::optional<std::int64_t> length() const override { return std::nullopt; }
  const std::string& name() const override { return name_; }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t given_ = 0;
  std::string name_ = "-";
};

class StringSink final : public platform::ByteSink {
 public:
  using ByteSink::write;
  void write(std::span<const char> bytes) override { text.append(bytes.data(), bytes.size()); }
  std::string text;
};

}  // namespace kalvent::testing
