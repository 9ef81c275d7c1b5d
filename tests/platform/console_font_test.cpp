#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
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

}  // namespace
}  // namespace kalvent::platform
