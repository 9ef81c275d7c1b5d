/*
 * Converts between plain text and a mozLz40 frame, both held whole in memory. UnpackMozLz4 checks
 * the magic, then the header, then the claimed length, and only after that allocates and
 * decompresses; each failure throws BadBookmarkFile with the byte where it lies. LooksLikeMozLz4
 * tests less than the full magic, so a frame it accepts may still be refused by UnpackMozLz4.
 */
#include "remover/mozlz4.h"

#include <lz4.h>

#include <cstdint>
#include <limits>

#include "remover/json_text.h"

namespace kalvent::remover {

namespace {

// The explicit 8 takes in the closing zero byte, which a view made from the literal alone would
// leave out.
constexpr std::string_view kMagic{"mozLz40\0", 8};
constexpr std::size_t kHeader = 12;
// LZ4 makes at most 255 bytes of one: a length past that lies.
constexpr std::uint64_t kMostRatio = 255;

}  // namespace

bool LooksLikeMozLz4(std::string_view bytes) { return bytes.starts_with("mozLz4"); }

std::string UnpackMozLz4(std::string_view frame) {
  for (std::size_t i = 0; i < kMagic.size(); ++i) {
    if (i >= frame.size() || frame[i] != kMagic[i]) {
      throw BadBookmarkFile("not a mozLz40 frame", static_cast<std::int64_t>(i));
    }
  }
  if (frame.size() < kHeader) {
    throw BadBookmarkFile("the mozLz40 frame ends before its length",
                          static_cast<std::int64_t>(frame.size()));
  }
  // Read from the highest byte down: 2C 01 00 00 gives 1 * 256 + 44 = 300.
  std::uint64_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = length * 256 +
             static_cast<unsigned char>(frame[kMagic.size() + static_cast<std::size_t>(i)]);
  }
  const std::string_view block = frame.substr(kHeader);
  // Checked before the allocation, so a short frame cannot ask for a huge buffer: a 10-byte block
  // may claim 2550 bytes at most. The int limits are there because LZ4 takes its sizes as int.
  if (length > block.size() * kMostRatio ||
      length > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
      block.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw BadBookmarkFile("the mozLz40 frame's unpacked length does not hold", 8);
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  const int unpacked = LZ4_decompress_safe(
      block.data(), text.data(), static_cast<int>(block.size()), static_cast<int>(text.size()));
  if (unpacked < 0) {
    throw BadBookmarkFile("the mozLz40 frame's LZ4 block is damaged",
                          static_cast<std::int64_t>(kHeader));
  }
  // The buffer's size already stops a longer result; this catches a block that decodes well but
  // ends short.
  if (static_cast<std::uint64_t>(unpacked) != length) {
    throw BadBookmarkFile("the mozLz40 frame's unpacked length does not hold", 8);
  }
  return text;
}

std::string PackMozLz4(std::string_view text) {
  const int bound = LZ4_compressBound(static_cast<int>(text.size()));
  std::string frame(kMagic);
  const auto length = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) frame += static_cast<char>((length >> (8 * i)) & 0xFF);
  // Room for the worst case, cut down to the packed size once that is known.
  frame.resize(kHeader + static_cast<std::size_t>(bound));
  const int packed = LZ4_compress_default(text.data(), frame.data() + kHeader,
                                          static_cast<int>(text.size()), bound);
  frame.resize(kHeader + static_cast<std::size_t>(packed));
  return frame;
}

}  // namespace kalvent::remover
