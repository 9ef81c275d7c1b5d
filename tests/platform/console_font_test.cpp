#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "temp_dir.h"
#include <kalvent/platform/graphics/console_font.h>

namespace kalvent::platform {
namespace {

// A PSF 2 font of two glyphs two rows high: one for "A", one for "B" and "é".
std::string TwoGlyphFont() {
  std::string font = "\x72\xB5\x4A\x86";
  for (const std::uint32_t field : {0u, 32u, 1u, 2u, 2u, 2u, 8u}) {
    for (int i = 0; i < 4; ++i) font += static_cast<char>(field >> (8 * i));
  }
  font += "\x81\x42\x18\x24";
  font +=
      "A\xFF"
      "B\xC3\xA9\xFF";
  return font;
}

void WriteCompressed(const std::string& name, const std::string& bytes) {
  gzFile file = gzopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

// A file cut short once read as the bytes before the cut: a font without
// the end of its table, or of its glyphs, came back as if whole.
TEST(PsfFont, ACompressedFontIsReadWholeOrRefused) {
  const testing::ScopedTempDir dir;
  WriteCompressed("font.psf.gz", TwoGlyphFont());
  const PsfFont font = PsfFont::load("font.psf.gz");
  EXPECT_EQ(font.height(), 2);
  EXPECT_EQ(font.glyph(U'A'), (GlyphRows{0x81, 0x42}));
  EXPECT_EQ(font.glyph(U'é'), (GlyphRows{0x18, 0x24}));
  EXPECT_EQ(font.glyph(U'C'), std::nullopt);

  const std::string whole = testing::read_file("font.psf.gz");
  for (std::size_t length = 10; length < whole.size(); ++length) {
    testing::write_file("cut.psf.gz", std::string_view(whole).substr(0, length));
    EXPECT_EQ(testing::fatal_error_of([] { PsfFont::load("cut.psf.gz"); }).code(),
              ErrorCode::kDeviceError)
        << length << " of " << whole.size() << " bytes";
  }
}

// A page's letter is drawn with a console font's glyph of that letter, not
// the CP437 glyph of its byte; the control glyphs stay CP437's.
TEST(LoadCellFont, APagesLettersComeFromAConsoleFontThatHoldsThem) {
  const std::filesystem::path folder = kConsoleFontFolder;
  const struct {
    int page;
    std::uint8_t byte;
    char32_t character;
  } cases[] = {
      {866, 0xA6, U'ж'}, {866, 0x80, U'А'}, {737, 0x97, U'Ω'}, {862, 0x80, U'א'},
      {852, 0x9D, U'Ł'}, {855, 0xEA, U'Ж'}, {869, 0xE0, U'ζ'}, {850, 0xB5, U'Á'},
  };
  for (const int height : {14, 8}) {
    const CellFont cp437 = load_cell_font(height, folder);
    std::vector<PsfFont> fonts;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with("-VGA" + std::to_string(height) + ".psf.gz")) {
        fonts.push_back(PsfFont::load(entry.path()));
      }
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(height));
      const CellFont font = load_cell_font(height, folder, c.page);
      const GlyphRows& glyph = font.glyphs[c.byte];
      EXPECT_NE(glyph, cp437.glyphs[c.byte]);
      EXPECT_NE(glyph, GlyphRows{});
      const bool some_font_draws_it =
          std::any_of(fonts.begin(), fonts.end(),
                      [&](const PsfFont& f) { return f.glyph(c.character) == glyph; });
      EXPECT_TRUE(some_font_draws_it);
      for (const std::uint8_t control : {0x01, 0x10, 0x14, 0x1E, 0x7F}) {
        EXPECT_EQ(font.glyphs[control], cp437.glyphs[control]) << int{control};
      }
    }
  }
  EXPECT_EQ(testing::fatal_error_of([&] { load_cell_font(14, folder, 1251); }).code(),
            ErrorCode::kIllegalFunctionCall);
}

}  // namespace
}  // namespace kalvent::platform
