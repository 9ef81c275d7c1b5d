// The console font reader over fonts built here and over arbitrary bytes.
// A font of arbitrary glyphs and characters, written as PSF 1 or PSF 2,
// plain or gzip-compressed, reads back with each glyph under every
// character its table lists, none under a sequence of characters, and
// nothing under a character it does not list; a font the reader cannot
// take (no table, glyphs not 8 wide, a height past 16, glyphs past the end,
// a gzip file cut short or with a wrong check sum) is refused as a device
// error. Arbitrary bytes are refused so, or give a height of 1 to 16 and
// for each character the first glyph the table lists it under, as a model
// of the table here reads it, blank past the height. Nothing reads past the
// bytes given (AddressSanitizer).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/console_font.h>

namespace {

using namespace kalvent;
using Bytes = std::vector<std::uint8_t>;
using platform::GlyphRows;

void Put32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

void PutUtf8(Bytes& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | c >> 18));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// Strict UTF-8: nothing for a broken, overlong or surrogate form.
std::optional<char32_t> NextUtf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  const std::uint8_t lead = bytes[at];
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > bytes.size()) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[at + i] & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (bytes[at + i] & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

std::uint32_t Crc32(const Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A gzip file of stored deflate blocks of the given sizes.
Bytes Gzip(const Bytes& data, fuzzing::FuzzBytes& in) {
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  std::size_t at = 0;
  do {
    const std::size_t block = std::min<std::size_t>(data.size() - at, 1 + in.in_range(0, 4095));
    const bool last = at + block == data.size();
    out.push_back(last ? 1 : 0);
    const auto length = static_cast<std::uint16_t>(block);
    out.insert(out.end(),
               {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + block));
    at += block;
  } while (at < data.size());
  Put32(out, Crc32(data));
  Put32(out, static_cast<std::uint32_t>(data.size()));
  return out;
}

GlyphRows Rows(std::span<const std::uint8_t> bytes, std::size_t at, int height) {
  GlyphRows rows{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), height, rows.begin());
  return rows;
}

// What a font should read as: characters to glyphs, and characters to none.
struct Expected {
  int height = 0;
  std::map<char32_t, GlyphRows> glyphs;
  std::set<char32_t> absent;
};

[[noreturn]] void Wrong(const char* what, char32_t c = 0) {
  std::fprintf(stderr, "U+%04X: %s\n", static_cast<unsigned>(c), what);
  fuzzing::finding("the console font reader read a font otherwise than it is");
}

void Compare(const platform::PsfFont& font, const Expected& expected) {
  if (font.height() != expected.height) Wrong("another height");
  for (const auto& [c, rows] : expected.glyphs) {
    const std::optional<GlyphRows> got = font.glyph(c);
    if (!got) Wrong("a listed character has no glyph", c);
    if (*got != rows) Wrong("a listed character has another glyph", c);
  }
  for (const char32_t c : expected.absent) {
    if (font.glyph(c)) Wrong("a character the table does not list has a glyph", c);
  }
}

// Refused as a device error, or read.
std::optional<platform::PsfFont> Read(auto&& read) {
  try {
    return read();
  } catch (const platform::FatalError& error) {
    if (error.code() != platform::ErrorCode::kDeviceError) {
      std::fprintf(stderr, "%s\n", error.what());
      fuzzing::finding("a font was refused otherwise than as a device error");
    }
    return std::nullopt;
  }
}

// A character not yet in the font; PSF 1 tables hold 16 bits, and
// 0xFFFE and 0xFFFF mark their sequences and ends.
// Once the bytes run out, characters are counted up from 0x20.
struct Characters {
  bool psf2;
  std::set<char32_t> used;
  char32_t spare = 0x20;

  char32_t fresh(fuzzing::FuzzBytes& in) {
    while (!in.empty()) {
      char32_t c = static_cast<char32_t>(in.byte()) << 8 | in.byte();
      if (psf2 && in.byte() % 4 == 0) c |= static_cast<char32_t>(in.byte() % 17) << 16;
      if (psf2 && c >= 0xD800 && c <= 0xDFFF) c -= 0x800;
      if (!psf2 && c >= 0xFFFE) c -= 2;
      if (used.insert(c).second) return c;
    }
    while (!used.insert(spare).second) ++spare;
    return spare;
  }
};

// Builds a font from the fuzzer's bytes; fills `expected` when the reader
// must take it.
Bytes BuildFont(fuzzing::FuzzBytes& in, Expected& expected, bool& takes) {
  const int shape = in.byte();
  const bool psf2 = shape % 2 == 1;
  const bool has_table = shape % 16 != 14;
  int height = in.in_range(1, 16);
  if (shape % 16 == 12) height = in.in_range(17, 40) % 256;
  if (shape % 16 == 10) height = 0;
  // PSF 1 glyphs are 8 wide; PSF 2 gives the width.
  const std::uint32_t width =
      psf2 && shape % 16 == 9 ? static_cast<std::uint32_t>(in.in_range(1, 16)) : 8;
  const std::size_t count = psf2               ? static_cast<std::size_t>(in.in_range(0, 600))
                            : (shape & 2) != 0 ? 512
                                               : 256;
  Bytes font;
  if (psf2) {
    const int padding = in.in_range(0, 8);
    font = {0x72, 0xB5, 0x4A, 0x86};
    Put32(font, 0);
    Put32(font, static_cast<std::uint32_t>(32 + padding));
    Put32(font, (has_table ? 1u : 0u) | (in.byte() & 0xFEu));
    Put32(font, static_cast<std::uint32_t>(count));
    Put32(font, static_cast<std::uint32_t>(height) * ((width + 7) / 8));
    Put32(font, static_cast<std::uint32_t>(height));
    Put32(font, width);
    for (int i = 0; i < padding; ++i) font.push_back(in.byte());
  } else {
    const int mode = (count == 512 ? 1 : 0) | (has_table ? 2 : 0) | (in.byte() & 4);
    font = {0x36, 0x04, static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(height)};
  }
  const std::size_t glyph_bytes = static_cast<std::size_t>(height) * ((width + 7) / 8);
  const std::size_t glyphs_at = font.size();
  for (std::size_t i = 0; i < count * glyph_bytes; ++i) font.push_back(in.byte());
  takes = has_table && width == 8 && height >= 1 && height <= 16;
  expected.height = height;
  Characters characters{psf2, {}};
  const auto put = [&](char32_t c) {
    if (psf2) {
      PutUtf8(font, c);
    } else {
      font.push_back(static_cast<std::uint8_t>(c));
      font.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  };
  for (std::size_t g = 0; g < count && has_table; ++g) {
    const int listed = in.byte() % 4;
    for (int i = 0; i < listed; ++i) {
      const char32_t c = characters.fresh(in);
      put(c);
      if (takes) expected.glyphs[c] = Rows(font, glyphs_at + g * glyph_bytes, height);
    }
    // A sequence of characters is one combined glyph, no single character.
    if (in.byte() % 8 == 0) {
      if (psf2) {
        font.push_back(0xFE);
      } else {
        font.push_back(0xFE);
        font.push_back(0xFF);
      }
      for (int i = 0; i < 2; ++i) {
        const char32_t c = characters.fresh(in);
        put(c);
        expected.absent.insert(c);
      }
    }
    if (psf2) {
      font.push_back(0xFF);
    } else {
      font.push_back(0xFF);
      font.push_back(0xFF);
    }
  }
  for (int i = 0; i < 4; ++i) expected.absent.insert(characters.fresh(in));
  // Glyphs cut short.
  if (shape % 16 == 6 && count > 0) {
    font.resize(glyphs_at + count * glyph_bytes - 1 - in.in_range(0, 30) % (count * glyph_bytes));
    takes = false;
  }
  return font;
}

void BuiltFont(fuzzing::FuzzBytes& in) {
  Expected expected;
  bool takes = false;
  const Bytes font = BuildFont(in, expected, takes);
  const int packing = in.byte() % 4;
  if (packing == 0) {
    const auto read = Read([&] { return platform::PsfFont::parse(font, "built"); });
    if (read.has_value() != takes) Wrong(takes ? "a whole font refused" : "a broken font taken");
    if (read) Compare(*read, expected);
    return;
  }
  Bytes file = font;
  const char* damaged = nullptr;
  if (packing >= 2) {
    file = Gzip(font, in);
    const int damage = in.byte() % 4;
    // Cut short anywhere past the header, or a check sum that does not match.
    if (damage == 1) {
      file.resize(10 + in.in_range(0, 4095) % (file.size() - 10));
      damaged = "a gzip file cut short taken";
    } else if (damage == 2) {
      file[file.size() - 8] ^= static_cast<std::uint8_t>(1 << in.in_range(0, 7));
      damaged = "a gzip file with a wrong check sum taken";
    }
  }
  const bool whole = damaged == nullptr;
  testing::write_file(packing >= 2 ? "font.psf.gz" : "font.psf",
                      std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  const auto read =
      Read([&] { return platform::PsfFont::load(packing >= 2 ? "font.psf.gz" : "font.psf"); });
  if (read.has_value() != (takes && whole)) {
    Wrong(!read   ? "a whole font refused from its file"
          : whole ? "a broken font file taken"
                  : damaged);
  }
  if (read) Compare(*read, expected);
}

// The table as a model reads it, up to its first character that is not
// whole UTF-8 (how the reader takes those is its own affair).
void ArbitraryBytes(std::span<const std::uint8_t> bytes) {
  const auto read = Read([&] { return platform::PsfFont::parse(bytes, "bytes"); });
  // A file of bytes that are no gzip stream reads as they stand.
  std::optional<platform::PsfFont> loaded;
  const bool gzip = bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
  if (!gzip) {
    testing::write_file(
        "raw.psf", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    loaded = Read([&] { return platform::PsfFont::load("raw.psf"); });
    if (loaded.has_value() != read.has_value()) Wrong("a file read otherwise than its bytes");
  }
  if (!read) return;
  const bool psf2 = bytes[0] == 0x72;
  const int height = psf2 ? static_cast<int>(Get32(bytes, 24)) : bytes[3];
  if (read->height() < 1 || read->height() > platform::kMaxGlyphHeight || read->height() != height)
    Wrong("a height other than the header's");
  const std::size_t count = psf2 ? Get32(bytes, 16) : (bytes[2] & 1) != 0 ? 512 : 256;
  const std::size_t glyphs_at = psf2 ? Get32(bytes, 8) : 4;
  Expected expected;
  expected.height = height;
  std::size_t at = glyphs_at + count * static_cast<std::size_t>(height);
  bool whole = true;
  for (std::size_t g = 0; g < count && at < bytes.size() && whole; ++g) {
    bool in_sequence = false;
    while (at < bytes.size()) {
      char32_t c = 0;
      if (psf2) {
        if (bytes[at] == 0xFF || bytes[at] == 0xFE) {
          in_sequence = bytes[at++] == 0xFE;
          if (!in_sequence) break;
          continue;
        }
        const auto next = NextUtf8(bytes, at);
        if (!next) {
          whole = false;
          break;
        }
        c = *next;
      } else {
        if (at + 1 >= bytes.size()) break;
        c = bytes[at] | static_cast<char32_t>(bytes[at + 1]) << 8;
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      }
      if (!in_sequence) expected.glyphs.try_emplace(c, Rows(bytes, glyphs_at + g * height, height));
    }
  }
  Compare(*read, expected);
  if (loaded) Compare(*loaded, expected);
  // Whatever a character gives is a glyph of the file, blank past the height.
  for (const char32_t c :
       {U'A', U'\0', U'\uFFFD', U'\u2592', static_cast<char32_t>(bytes.back())}) {
    const auto glyph = read->glyph(c);
    if (!glyph) continue;
    for (int row = height; row < platform::kMaxGlyphHeight; ++row) {
      if ((*glyph)[static_cast<std::size_t>(row)] != 0) Wrong("rows past the height", c);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  if (size == 0) return 0;
  if (data[0] % 4 != 0) {
    fuzzing::FuzzBytes in(data + 1, size - 1);
    BuiltFont(in);
  } else {
    ArbitraryBytes(std::span<const std::uint8_t>(data + 1, size - 1));
  }
  return 0;
}
