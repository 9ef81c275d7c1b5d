// Links and folders of an HTML export counted as its bytes go by, in any
// pieces: every "<A HREF" is a link, every "<H3" a folder (letters in any
// case), so that what was read and what was written can be compared.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "remover/browser_json.h"
#include "remover/byte_source.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

class TagCounter {
 public:
  void add(std::string_view bytes);
  const BookmarkCounts& counts() const { return counts_; }

 private:
  // The end of the last piece, where a tag may have begun.
  std::string held_;
  BookmarkCounts counts_;
};

BookmarkCounts CountHtmlTags(std::string_view bytes);

// Writes on, counting.
class CountingSink final : public platform::ByteSink {
 public:
  explicit CountingSink(platform::ByteSink& output) : output_(output) {}
  using ByteSink::write;
  void write(std::span<const char> bytes) override {
    counter_.add({bytes.data(), bytes.size()});
    output_.write(bytes);
  }
  const BookmarkCounts& counts() const { return counter_.counts(); }

 private:
  platform::ByteSink& output_;
  TagCounter counter_;
};

// Reads on, counting each byte once however often it is read again.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& input) : input_(input) {}
  std::size_t read_at(std::int64_t offset, std::span<char> buffer) override {
    const std::size_t count = input_.read_at(offset, buffer);
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    if (end > counted_ && offset <= counted_) {
      const auto skip = static_cast<std::size_t>(counted_ - offset);
      counter_.add({buffer.data() + skip, count - skip});
      counted_ = end;
    }
    return count;
  }
  std::optional<std::int64_t> length() const override { return input_.length(); }
  const std::string& name() const override { return input_.name(); }
  const BookmarkCounts& counts() const { return counter_.counts(); }

 private:
  ByteSource& input_;
  TagCounter counter_;
  std::int64_t counted_ = 0;
};

}  // namespace kalvent::remover
