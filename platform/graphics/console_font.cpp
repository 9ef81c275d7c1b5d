/*
 * Reads PSF console fonts and assembles from them a 256-glyph cell font for a DOS code page.
 * PsfFont::load unpacks a file and parse checks it and maps characters to glyph numbers, which
 * glyph then looks up. load_cell_font first fills all codes by their code page 437 characters from
 * a main font and a fallback, then separates characters that share a drawing. For another page it
 * finally replaces codes 0x80-0xFF, taking glyphs from whichever console fonts of that height
 * cover the page best.
 */
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "platform/codepage/code_page_table.h"
#include "platform/codepage/cp437.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/console_font.h>

namespace kalvent::platform {

namespace {

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
// The two kPsf1 flags are bits of the mode byte at offset 2; kPsf2HasTable is a bit of the 32-bit
// flags word at offset 12.
constexpr int kPsf1Has512 = 0x01;
constexpr int kPsf1HasTable = 0x02;
constexpr std::uint32_t kPsf2HasTable = 0x01;

// Malformed fonts are reported as a device error under the font's name. Being noreturn, it can end
// a branch in parse with no return after it.
[[noreturn]] void bad_font(std::string_view name) { fail(ErrorCode::kDeviceError, name); }

// The caller must make sure that four bytes lie at `at`; parse does so by asking for 32 bytes
// before it reads offsets up to 28. The top byte is cast before its shift because a byte promotes
// to int, where 0x80 or more shifted by 24 would reach the sign bit.
std::uint32_t little_endian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// One UTF-8 character at `at`, which moves past it; U+FFFD for a broken one.
char32_t next_utf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  const std::uint8_t lead = bytes[at++];
  // The number of continuation bytes the lead byte calls for; -1 marks a continuation byte
  // (0x80-0xBF) standing where a lead should be.
  int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three more bytes.
  // E2 95 90 starts as 2, becomes 0x95, then 0x2550 (═).
  char32_t c = more == 0 ? lead : lead & (0x3F >> more);
  for (; more > 0; --more) {
    // The byte that breaks the character is not consumed, so a 0xFF right after a cut-off
    // character still ends the glyph's list in parse.
    if (at >= bytes.size() || (bytes[at] & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (bytes[at++] & 0x3F);
  }
  return c;
}

// gzread passes data without a gzip header through unchanged, which is how plain files are read by
// the same loop.
std::vector<std::uint8_t> read_gzip_or_plain(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  // When errno is 0 after a failed open, ENOENT takes its place, since error_from_errno would turn
  // 0 into a device error.
  if (file == nullptr) fail_errno(errno == 0 ? ENOENT : errno, path.string());
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // A stream cut short reads as if it ended there; only the close tells.
  const int closed = gzclose(file);
  // Tested after gzclose, so a failed read does not leave the file open.
  if (n < 0 || closed != Z_OK) bad_font(path.string());
  return bytes;
}

}  // namespace

PsfFont PsfFont::load(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) fail(ErrorCode::kFileNotFound, path.string());
  const std::vector<std::uint8_t> bytes = read_gzip_or_plain(path);
  return parse(bytes, path.string());
}

// Both header layouts are reduced to a count, a glyph size, an offset and a height, so the checks
// and the copy serve both. A font without a character table is refused, because glyphs are found
// by character alone.
PsfFont PsfFont::parse(std::span<const std::uint8_t> bytes, std::string_view name) {
  PsfFont font;
  std::size_t count = 0;
  std::size_t glyph_bytes = 0;
  std::size_t glyphs_at = 0;
  bool psf2 = false;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kPsf1Magic, 2) == 0) {
    if ((bytes[2] & kPsf1HasTable) == 0) bad_font(name);
    count = (bytes[2] & kPsf1Has512) != 0 ? 512 : 256;
    font.height_ = bytes[3];
    // A PSF1 glyph is 8 pixels wide, one byte a row, so its height is also its size in bytes.
    glyph_bytes = bytes[3];
    glyphs_at = 4;
  } else if (bytes.size() >= 32 && std::memcmp(bytes.data(), kPsf2Magic, 4) == 0) {
    psf2 = true;
    glyphs_at = little_endian32(bytes, 8);
    if ((little_endian32(bytes, 12) & kPsf2HasTable) == 0) bad_font(name);
    count = little_endian32(bytes, 16);
    glyph_bytes = little_endian32(bytes, 20);
    // A height too large for int turns negative here and is caught by the range check below.
    font.height_ = static_cast<int>(little_endian32(bytes, 24));
    if (little_endian32(bytes, 28) != kGlyphWidth) bad_font(name);
  } else {
    bad_font(name);
  }
  // The order matters: once the height is bounded and count is no more than the file's size, the
  // product in the last test stays small enough not to wrap around. A PSF1 font of 256 glyphs 16
  // rows high needs at least 4 + 256 * 16 = 4100 bytes.
  if (font.height_ < 1 || font.height_ > kMaxGlyphHeight ||
      glyph_bytes != static_cast<std::size_t>(font.height_) || count > bytes.size() ||
      glyphs_at + count * glyph_bytes > bytes.size()) {
    bad_font(name);
  }
  // The new glyphs start zeroed, and rows below the font's height stay so; is_blank and the
  // whole-glyph comparisons later on rely on that.
  font.glyphs_.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    std::memcpy(font.glyphs_[g].data(), bytes.data() + glyphs_at + g * glyph_bytes, glyph_bytes);
  }

  // The table lists each glyph's characters in turn; a sequence of several
  // characters (a combined glyph) is no single character and is passed over.
  std::size_t at = glyphs_at + count * glyph_bytes;
  // A table that ends early is accepted: the glyphs left over simply get no characters.
  for (std::size_t g = 0; g < count && at < bytes.size(); ++g) {
    bool in_sequence = false;
    while (at < bytes.size()) {
      char32_t c = 0;
      if (psf2) {
        // Neither 0xFF nor 0xFE occurs in UTF-8, so they can serve as marks: 0xFF ends this
        // glyph's list, and 0xFE starts a sequence. in_sequence then holds until the list ends.
        if (bytes[at] == 0xFF) {
          ++at;
          break;
        }
        if (bytes[at] == 0xFE) {
          ++at;
          in_sequence = true;
          continue;
        }
        c = next_utf8(bytes, at);
      } else {
        // A single leftover byte is half a 16-bit unit; moving to the end stops both loops.
        if (at + 1 >= bytes.size()) {
          at = bytes.size();
          break;
        }
        c = static_cast<char32_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      }
      // try_emplace keeps the first glyph that lists a character when a later one lists it again.
      if (!in_sequence) font.by_character_.try_emplace(c, g);
    }
  }
  return font;
}

// A default-constructed PsfFont has an empty map and so answers nullopt, which lets load_cell_font
// use one in place of a missing fallback.
std::optional<GlyphRows> PsfFont::glyph(char32_t character) const {
  const auto found = by_character_.find(character);
  if (found == by_character_.end()) return std::nullopt;
  return glyphs_[found->second];
}

namespace {

bool is_blank(const GlyphRows& glyph) {
  for (const std::uint8_t row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

// Uni2's fonts draw the double box lines with the single ones (═ as ─, ║
// as │): a glyph shared by two code page characters stands for one of them
// at most. Where the fallback font tells such characters apart, each takes
// the fallback's glyph.
void SeparateSharedGlyphs(CellFont& font, const PsfFont& fallback) {
  std::array<std::optional<GlyphRows>, 256> own;
  for (int code = 0; code < 256; ++code) {
    own[static_cast<std::size_t>(code)] =
        fallback.glyph(cp437_to_unicode(static_cast<std::uint8_t>(code)));
  }
  // Comparing against this copy keeps the result independent of the order of replacement. When ─
  // (196) takes its own glyph, ═ (205) must still be seen to share the old one, so that it is
  // replaced too.
  const CellFont before = font;
  for (std::size_t a = 1; a < 255; ++a) {
    if (a == ' ' || is_blank(before.glyphs[a])) continue;
    for (std::size_t b = 1; b < 255; ++b) {
      if (b == a || before.glyphs[b] != before.glyphs[a]) continue;
      // If the fallback lacks either character, or draws both alike, the shared glyph stays.
      if (own[a] && own[b] && *own[a] != *own[b]) {
        font.glyphs[a] = *own[a];
        break;
      }
    }
  }
}

// The VGA-faced console fonts of one height, each with how many of the
// page's upper half it holds, the best first (Uni2 before an equal one).
std::vector<PsfFont> page_fonts(const std::filesystem::path& folder, int height,
                                const CodePageTable& page) {
  const std::string ending = "-VGA" + std::to_string(height) + ".psf.gz";
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  // A folder that cannot be opened gives an empty range, not an exception; the caller is then left
  // with its last resorts.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > ending.size() && name.ends_with(ending)) paths.push_back(entry.path());
  }
  // Directory order is unspecified, so the names are sorted for a repeatable choice; the stable
  // sort by score below keeps this order among equals.
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    const bool a_uni2 = a.filename().string().starts_with("Uni2-");
    const bool b_uni2 = b.filename().string().starts_with("Uni2-");
    return a_uni2 != b_uni2 ? a_uni2 : a < b;
  });
  std::vector<std::pair<int, PsfFont>> scored;
  for (const auto& path : paths) {
    PsfFont font = PsfFont::load(path);
    int held = 0;
    for (int code = 0x80; code < 256; ++code) {
      if (font.glyph(page.character(static_cast<std::uint8_t>(code)))) ++held;
    }
    scored.emplace_back(held, std::move(font));
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<PsfFont> fonts;
  for (auto& [held, font] : scored) fonts.push_back(std::move(font));
  return fonts;
}

// The page's own characters (bytes 0x80-0xFF) from the console font that
// holds most of them, then from any other that has one; 0x00-0x7F stay.
void take_page_glyphs(CellFont& font, const std::filesystem::path& folder, int page_number,
                      std::initializer_list<const PsfFont*> last_resorts) {
  const std::unique_ptr<const CodePageTable> page = CodePageTable::make(page_number);
  if (!page) fail(ErrorCode::kIllegalFunctionCall);
  const std::vector<PsfFont> fonts = page_fonts(folder, font.height, *page);
  for (int code = 0x80; code < 256; ++code) {
    const char32_t character = page->character(static_cast<std::uint8_t>(code));
    std::optional<GlyphRows> glyph;
    for (const PsfFont& candidate : fonts) {
      glyph = candidate.glyph(character);
      // A blank drawing counts as missing, except at code 255, and the search goes on to the next
      // font.
      if (glyph && (code == 255 || !is_blank(*glyph))) break;
      glyph.reset();
    }
    for (const PsfFont* candidate : last_resorts) {
      if (!glyph) glyph = candidate->glyph(character);
    }
    // Stored even when nothing was found: a blank replaces the code page 437 glyph, which would
    // show the wrong character on this page.
    font.glyphs[static_cast<std::size_t>(code)] = glyph.value_or(GlyphRows{});
  }
}

}  // namespace

CellFont load_cell_font(int height, const std::filesystem::path& folder) {
  return load_cell_font(height, folder, 437);
}

// The main font must exist, or load throws; the fallback may be absent.
CellFont load_cell_font(int height, const std::filesystem::path& folder, int page) {
  const std::string size = std::to_string(height);
  const PsfFont main = PsfFont::load(folder / ("Uni2-VGA" + size + ".psf.gz"));
  // No 8-pixel-high console font has the glyphs Uni2 lacks: those stay blank
  // at that size.
  const auto fallback_path = folder / ("FullGreek-Fixed" + size + ".psf.gz");
  const PsfFont fallback =
      std::filesystem::exists(fallback_path) ? PsfFont::load(fallback_path) : PsfFont();
  CellFont font;
  font.height = height;
  for (int code = 0; code < 256; ++code) {
    const char32_t character = cp437_to_unicode(static_cast<std::uint8_t>(code));
    std::optional<GlyphRows> glyph = main.glyph(character);
    // Uni2-VGA14 lists "¶" for an empty cell; only the blank codes may be blank.
    const bool blank_code = code == 0 || code == ' ' || code == 255;
    if (glyph && !blank_code && is_blank(*glyph)) glyph.reset();
    // The main font's similar triangles are tried before the fallback, so the arrows keep the main
    // face where they can.
    if (!glyph && character == U'►') glyph = main.glyph(U'▶');
    if (!glyph && character == U'◄') glyph = main.glyph(U'◀');
    if (!glyph) glyph = fallback.glyph(character);
    if (glyph) font.glyphs[static_cast<std::size_t>(code)] = *glyph;
  }
  // Must come before take_page_glyphs, since it judges the codes by their 437 characters, which no
  // longer fit the upper half once another page's glyphs are in.
  SeparateSharedGlyphs(font, fallback);
  if (page != 437) take_page_glyphs(font, folder, page, {&main, &fallback});
  return font;
}

}  // namespace kalvent::platform
