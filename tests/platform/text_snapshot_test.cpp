// The text screen drawn as the PC showed it, 8x16 cells in the 16 colours,
// and written as a PNG file.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/palette.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/png/snapshot.h>
#include <kalvent/platform/png/text_snapshot.h>

namespace kalvent::platform {
namespace {

// Checks the picture of the text screen at two stages: the palette numbers from
// text_screen_pixels, and the RGB pixels read back from a written PNG. The fixture installs a
// headless machine and loads a font, then the tests fill cells and compare pixels with that font's
// glyph rows. Pixels lie row after row, kWidth to a row, one entry each. Tests that need real
// glyphs skip without the fonts; the tour is tested from outside, as a process of its own.
constexpr int kWidth = kColumns * kGlyphWidth;

// Only this one file is looked for, so a folder that has it but lacks another font is not skipped.
bool HasFonts() {
  return std::filesystem::exists(std::string(kConsoleFontFolder) + "/Uni2-VGA16.psf.gz");
}

// The palette numbers of one cell's 128 pixels.
std::vector<std::uint8_t> CellPixels(const std::vector<std::uint8_t>& pixels, int x, int y) {
  std::vector<std::uint8_t> cell;
  for (int row = 0; row < kTextCellHeight; ++row) {
    for (int bit = 0; bit < kGlyphWidth; ++bit) {
      // Cell (10, 5) starts at (5 * 16 + 0) * 640 + 10 * 8 + 0 = 51280; its next row is 640
      // further on.
      cell.push_back(pixels[static_cast<std::size_t>((y * kTextCellHeight + row) * kWidth +
                                                     x * kGlyphWidth + bit)]);
    }
  }
  return cell;
}

class TextSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running, so no test sees an
    // empty font_.
    if (!HasFonts()) GTEST_SKIP() << "console-setup-linux's fonts are not installed";
    install_headless();
    font_ = load_cell_font(kTextCellHeight, kConsoleFontFolder);
  }
  // Writes the cell straight into screen memory, two bytes a cell: (79, 24) fills bytes 3998 and
  // 3999. The screen is told only after both are in place.
  void put(int x, int y, std::uint8_t character, std::uint8_t attribute) {
    auto memory = machine().screen().memory();
    memory[static_cast<std::size_t>((y * kColumns + x) * 2)] = character;
    memory[static_cast<std::size_t>((y * kColumns + x) * 2 + 1)] = attribute;
    machine().screen().memory_written();
  }
  CellFont font_;
};

TEST_F(TextSnapshot, EachCellIsItsGlyphInItsColours) {
  struct Case {
    int x, y;
    std::uint8_t character, attribute;
    std::uint8_t ink, paper;  // blink (bit 7) is no bright background
  };
  // The first and last cells catch a swapped or shifted position. 0x9E has yellow (14) in its low
  // four bits, blue (1) in bits 4 to 6, and bit 7 set.
  const Case cases[] = {
      {0, 0, 'A', make_attribute(kYellow, kBlue), kYellow, kBlue},
      {79, 24, 205, make_attribute(kWhite, kRed), kWhite, kRed},
      {40, 12, 'g', 0x9E, kYellow, kBlue},
      {3, 7, 0xB3, make_attribute(kLightGreen, kBlack), kLightGreen, kBlack},
  };
  for (const Case& c : cases) put(c.x, c.y, c.character, c.attribute);
  const std::vector<std::uint8_t> pixels = text_screen_pixels(machine().screen(), font_);
  // Must stop the test on a wrong size, since CellPixels indexes without a check.
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kWidth * kRows * kTextCellHeight));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    const std::vector<std::uint8_t> cell = CellPixels(pixels, c.x, c.y);
    // The expected pixels come from the same font, so a blank or solid glyph would match itself;
    // the count rules that out.
    int inked = 0;
    for (int row = 0; row < kTextCellHeight; ++row) {
      for (int bit = 0; bit < kGlyphWidth; ++bit) {
        // The highest bit is the leftmost pixel: a row byte of 0x18 inks columns 3 and 4.
        const bool on = font_.glyphs[c.character][static_cast<std::size_t>(row)] & (0x80 >> bit);
        EXPECT_EQ(cell[static_cast<std::size_t>(row * kGlyphWidth + bit)], on ? c.ink : c.paper);
        inked += on;
      }
    }
    // A real glyph: some pixels inked, not all.
    EXPECT_GT(inked, 4);
    EXPECT_LT(inked, 100);
  }
}

// Expects fixed colours without asking the font. The cells touch and share an attribute, so ink
// spilling over their border would show.
TEST_F(TextSnapshot, FullBlockIsAllInkAndBlankAllPaper) {
  put(10, 5, 219, make_attribute(kLightCyan, kMagenta));
  put(11, 5, ' ', make_attribute(kLightCyan, kMagenta));
  const auto pixels = text_screen_pixels(machine().screen(), font_);
  EXPECT_EQ(CellPixels(pixels, 10, 5), std::vector<std::uint8_t>(128, kLightCyan));
  EXPECT_EQ(CellPixels(pixels, 11, 5), std::vector<std::uint8_t>(128, kMagenta));
}

TEST_F(TextSnapshot, FileHoldsThePixelsInThePalette) {
  kalvent::testing::ScopedTempDir dir;
  machine().screen().set_colour(kWhite, kGreen);
  machine().screen().clear();
  // The row comes first here, unlike in put.
  machine().screen().locate(13, 30);
  machine().screen().write("kalvent");
  const auto path = dir.path() / "screen.png";
  // No font folder is named, so the match below also needs the default font to equal font_.
  write_text_png(machine().screen(), path);
  const RgbImage image = read_png_rgb(path);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  const auto pixels = text_screen_pixels(machine().screen(), font_);
  ASSERT_EQ(image.pixels.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(image.pixels[i], kPalette[pixels[i]]) << "pixel " << i;
  }
}

// Uni2 draws the double box lines as single ones; the fonts made of it
// take them from the fallback font, so a double frame stays double.
TEST(CellFonts, DoubleBoxLinesAreNotTheSingleOnes) {
  if (!HasFonts()) GTEST_SKIP() << "console-setup-linux's fonts are not installed";
  struct Pair {
    std::uint8_t double_line, single_line;
  };
  // Horizontal, vertical, top left corner, bottom right corner and cross, in code page 437.
  const Pair pairs[] = {{205, 196}, {186, 179}, {201, 218}, {188, 217}, {206, 197}};
  for (const int height : {14, 16}) {
    const CellFont font = load_cell_font(height, kConsoleFontFolder);
    for (const Pair& pair : pairs) {
      SCOPED_TRACE(std::to_string(height) + " " + std::to_string(pair.double_line));
      EXPECT_NE(font.glyphs[pair.double_line], font.glyphs[pair.single_line]);
      // A glyph left blank would also differ from the single line, so blank is ruled out
      // separately.
      EXPECT_NE(font.glyphs[pair.double_line], GlyphRows{});
    }
    // Letters stay Uni2's own.
    EXPECT_NE(font.glyphs['A'], font.glyphs[142]);  // Ä
  }
}

// The empty temporary folder serves as font folder, so this runs without installed fonts.
TEST(TextSnapshotFile, MissingFontIsFileNotFound) {
  install_headless();
  kalvent::testing::ScopedTempDir dir;
  try {
    write_text_png(machine().screen(), dir.path() / "x.png", dir.path());
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.code(), ErrorCode::kFileNotFound);
  }
  // The failure must not leave a begun picture behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
}

// The tour's headless pictures: keys given in advance, the screen they leave.
TEST(TourPicture, KeysDriveTheTourAndTheScreenIsWritten) {
  if (!HasFonts()) GTEST_SKIP() << "console-setup-linux's fonts are not installed";
  kalvent::testing::ScopedTempDir dir;
  const auto path = dir.path() / "calendar.png";
  const auto result = kalvent::testing::run_process(
      {KALVENT_TOUR_BINARY, "--picture", path.string(), "--keys", "4{Enter}022024"});
  ASSERT_EQ(result.status, 0) << result.err;
  const RgbImage image = read_png_rgb(path);
  // With 640 pixels to a row, the index below, 246392, is the top left pixel of cell (79, 24).
  ASSERT_EQ(image.width, 640);
  // The bottom row is the help line, black on cyan.
  EXPECT_EQ(image.pixels[static_cast<std::size_t>(24 * 16 * 640 + 8 * 79)], kPalette[kCyan]);
  const auto bad = kalvent::testing::run_process(
      {KALVENT_TOUR_BINARY, "--picture", path.string(), "--keys", "{NoSuchKey}"});
  // A key script the tour cannot read is a usage error.
  EXPECT_EQ(bad.status, 2);
  // A table that is not there is not made.
  const auto missing = dir.path() / "MISSING.DBF";
  const auto absent = kalvent::testing::run_process(
      {KALVENT_TOUR_BINARY, "--picture", path.string(), "--keys", "2{Enter}", missing.string()});
  EXPECT_EQ(absent.status, 2);
  // The status alone would not show this: a run could refuse the table and still leave an empty
  // file.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace kalvent::platform
