/*
 * Draws lines, boxes, fills, text and captured images on a headless graphics screen and checks the
 * pixels read back. The tests set a mode, colour or clip, draw, then read single pixels, the set
 * of lit ones, or a small rectangle as rows of hex digits. Pixel coordinates count from 0 with
 * both corners of a rectangle included, while text takes row then column, counted from 1. A line
 * or box given no colour uses the current one.
 */
#include "platform/graphics/graphics_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "graphics_pixels.h"
#include "platform/fatal_error.h"
#include "platform/headless.h"
#include "platform/machine.h"

namespace kalvent::platform {
namespace {

using testing::lit_pixels;
using testing::picture;
using testing::Point;

class GraphicsScreenTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so install_headless() runs again before each
  // one.
  GraphicsScreen& screen = install_headless().graphics;
};

TEST_F(GraphicsScreenTest, ModesGiveTheirSizesClearedAndUnclipped) {
  screen.set_colour(4);
  screen.set_clip(10, 10, 20, 20);
  // Leaves lit pixels inside the narrow clip, so that the mode change below has both a drawing and
  // a clip to reset.
  screen.filled_box(0, 0, 639, 349);
  screen.set_mode(200);
  EXPECT_EQ(screen.width(), 640);
  EXPECT_EQ(screen.height(), 200);
  EXPECT_EQ(screen.cell_height(), 8);
  EXPECT_TRUE(lit_pixels(screen).empty());
  EXPECT_EQ(screen.clip(), (PixelRect{0, 0, 639, 199}));
  screen.set_mode(350);
  EXPECT_EQ(screen.height(), 350);
  EXPECT_EQ(screen.cell_height(), 14);
  EXPECT_THROW(screen.set_mode(480), std::invalid_argument);
}

TEST_F(GraphicsScreenTest, OutsideTheScreenNothingIsDrawnAndPixelsReadAsZero) {
  screen.set_colour(9);
  screen.line(-100, -50, 700, 400);
  screen.set_pixel(640, 0);
  // Only x 630 to 639 and y 340 to 349 of this box are on the screen. It lights the corner (639,
  // 349) checked below; the line has already left through the bottom edge near x 609.
  screen.filled_box(630, 340, 700, 400);
  EXPECT_EQ(screen.pixel(-1, 0), 0);
  EXPECT_EQ(screen.pixel(0, 350), 0);
  EXPECT_EQ(screen.pixel(639, 349), 9);
  EXPECT_EQ(screen.pixels().size(), 640u * 350u);
}

TEST_F(GraphicsScreenTest, LinesDrawBothEndPointsAfterRoundingHalvesToEven) {
  struct Case {
    double x1, y1, x2, y2;
    std::set<Point> pixels;
  };
  // Halves in the end points go to the even neighbour: 2.5 to 2, 3.5 to 4, 5.5 to 6. Ties along a
  // line are another matter: from (0, 0) to (4, 2) the exact y at x 3 is 1.5, and the pixel
  // expected is on row 1.
  const Case cases[] = {
      {2, 3, 2, 3, {{2, 3}}},
      {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {4, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {1, 1, 1, 3, {{1, 1}, {1, 2}, {1, 3}}},
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {2.5, 3.5, 5.5, 3.5, {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}},
      {0.5, 1.5, 0.5, 1.5, {{0, 2}}},
  };
  for (const Case& c : cases) {
    // Setting the mode clears the screen, so one case's pixels don't count in the next.
    screen.set_mode(350);
    screen.line(c.x1, c.y1, c.x2, c.y2, 3);
    EXPECT_EQ(lit_pixels(screen), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    // lit_pixels only tells that a pixel isn't 0, so the colour is checked on the first point of
    // the set.
    EXPECT_EQ(screen.pixel(static_cast<int>(c.pixels.begin()->first), c.pixels.begin()->second), 3);
  }
}

TEST_F(GraphicsScreenTest, BoxesOutlineAndFillTheirCornersInAnyOrder) {
  screen.set_colour(2);
  screen.box(5, 4, 1, 1);
  screen.filled_box(8, 3, 10, 2, 6);
  EXPECT_EQ(picture(screen, 0, 0, 11, 5),
            "............\n"
            ".22222......\n"
            ".2...2..666.\n"
            ".2...2..666.\n"
            ".22222......\n"
            "............\n");
}

TEST_F(GraphicsScreenTest, FloodFillStopsAtTheBorderColourOnly) {
  screen.box(1, 1, 8, 5, 4);
  screen.set_pixel(3, 3, 2);  // another colour inside is painted over
  // The arguments are the start, the fill colour and the border colour. Here the last two are
  // equal, so the outline and its inside become one solid block.
  screen.flood_fill(4, 2, 4, 4);
  EXPECT_EQ(picture(screen, 0, 0, 9, 6),
            "..........\n"
            ".44444444.\n"
            ".44444444.\n"
            ".44444444.\n"
            ".44444444.\n"
            ".44444444.\n"
            "..........\n");
  screen.set_mode(350);
  screen.box(1, 1, 8, 5, 4);
  screen.flood_fill(4, 3, 7, 4);
  EXPECT_EQ(screen.pixel(2, 2), 7);
  EXPECT_EQ(screen.pixel(7, 4), 7);
  EXPECT_EQ(screen.pixel(1, 1), 4);
  EXPECT_EQ(screen.pixel(0, 0), 0);
  screen.flood_fill(1, 1, 9, 4);  // a start on the border paints nothing
  EXPECT_EQ(screen.pixel(1, 1), 4);
}

TEST_F(GraphicsScreenTest, FloodFillOfTheWholeScreenAroundObstacles) {
  // A comb of walls open at alternate ends makes one long winding area.
  for (int x = 10; x < 630; x += 10) {
    // Walls at x 20, 40 and so on leave rows 340 to 349 open, the others rows 0 to 9. The fill
    // must go down and up between them to reach x 625, past the last wall at 620.
    screen.line(x, x % 20 == 0 ? 0 : 10, x, x % 20 == 0 ? 339 : 349, 1);
  }
  screen.flood_fill(0, 0, 5, 1);
  for (const Point& p : {Point{0, 349}, Point{15, 0}, Point{625, 200}, Point{639, 349}}) {
    EXPECT_EQ(screen.pixel(p.first, p.second), 5) << p.first << "," << p.second;
  }
  EXPECT_EQ(screen.pixel(20, 100), 1);
}

TEST_F(GraphicsScreenTest, EveryPrimitiveHonoursTheClip) {
  screen.set_clip(12, 8, 2, 2);  // corners in any order
  EXPECT_EQ(screen.clip(), (PixelRect{2, 2, 12, 8}));
  screen.set_colour(3);
  screen.line(0, 5, 20, 5);
  screen.filled_box(0, 0, 1, 20);
  screen.set_pixel(13, 3);
  screen.box(0, 0, 20, 20);
  // The line on row 5 is the border, so this fill has rows 2 to 4 of the clip to itself.
  screen.flood_fill(5, 3, 6, 3);
  GraphicsImage block{20, 20, std::vector<std::uint8_t>(400, 8)};
  screen.put_xor(0, 0, block);
  screen.write_text(1, 3, "AB");
  for (const Point& p : lit_pixels(screen)) {
    EXPECT_TRUE(p.first >= 2 && p.first <= 12 && p.second >= 2 && p.second <= 8)
        << p.first << "," << p.second;
  }
  // The line's 3 under the block's 8 gives 11. The text can't disturb it: column 3 starts at x 16,
  // right of the clip.
  EXPECT_EQ(screen.pixel(12, 5), 3 ^ 8);
  screen.release_clip();
  screen.set_pixel(0, 0);
  EXPECT_EQ(screen.pixel(0, 0), 3);
}

TEST_F(GraphicsScreenTest, CaptureAndTwoExclusiveOrPutsGiveTheScreenBack) {
  screen.filled_box(10, 10, 30, 20, 11);
  const GraphicsImage bar = screen.capture(10, 10, 30, 20);
  EXPECT_EQ(bar.width, 21);
  EXPECT_EQ(bar.height, 11);
  screen.filled_box(0, 0, 639, 349, 0);
  screen.line(0, 0, 100, 40, 5);
  screen.box(25, 15, 60, 30, 2);
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  screen.put_xor(20, 12, bar);
  // The bar now covers x 20 to 40 and y 12 to 22. The box's corner gives 2 ^ 11 = 9, and the black
  // pixel checked next gives 11 itself.
  EXPECT_EQ(screen.pixel(25, 15), 2 ^ 11);
  EXPECT_EQ(screen.pixel(22, 14), 11);
  screen.put_xor(20, 12, bar);
  EXPECT_EQ(std::vector<std::uint8_t>(screen.pixels().begin(), screen.pixels().end()), before);
  // Outside the screen a capture holds 0 and a put changes nothing.
  const GraphicsImage corner = screen.capture(-2, -2, 0, 0);
  // The 3 by 3 capture is stored row by row, so its last entry is screen pixel (0, 0), where the
  // line of colour 5 starts.
  EXPECT_EQ(corner.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 5}));
  screen.put_xor(638, 348, bar);
  EXPECT_EQ(screen.pixel(639, 349), 11);
}

TEST_F(GraphicsScreenTest, TextInBothCellSizesFromTheConsoleFonts) {
  screen.set_colour(14);
  // Fills the cell first, to show that text overwrites its background with 0 and doesn't leave it
  // as it was.
  screen.filled_box(8, 14, 15, 27, 3);
  screen.write_text(2, 2, "A");
  // The PC's 8x14 "A": a peak on row 2, the bar on row 7, the cell's
  // background in colour 0.
  EXPECT_EQ(picture(screen, 8, 14, 15, 27),
            "........\n"
            "........\n"
            "...E....\n"
            "..EEE...\n"
            ".EE.EE..\n"
            "EE...EE.\n"
            "EE...EE.\n"
            "EEEEEEE.\n"
            "EE...EE.\n"
            "EE...EE.\n"
            "EE...EE.\n"
            "EE...EE.\n"
            "........\n"
            "........\n");
  screen.set_mode(200);
  screen.write_text(25, 80, "\xDB\xDB");  // the second cell is past the edge
  // One full 8x8 cell is 64 pixels; a second cell wrapped to another place would add to them.
  // Colour 14 is still current after the mode change.
  EXPECT_EQ(lit_pixels(screen).size(), 64u);
  EXPECT_EQ(screen.pixel(632, 192), 14);
  EXPECT_EQ(screen.pixel(639, 199), 14);
}

TEST_F(GraphicsScreenTest, GlyphsTheMainFontLacksComeFromTheirStandIns) {
  // ► (16) as ▶, ∞ (236) from the fallback font, and ¶ (20), for which the
  // main font lists an empty cell: no cell stays blank.
  screen.write_text(1, 1, "\x10\xEC\x14");
  std::array<int, 3> lit{};
  // Cells are 8 pixels wide, so x / 8 is the character's index. The array has room for these three
  // cells only, x 0 to 23.
  for (const Point& p : lit_pixels(screen)) ++lit[static_cast<std::size_t>(p.first / 8)];
  EXPECT_GT(lit[0], 10);
  EXPECT_GT(lit[1], 6);
  EXPECT_GT(lit[2], 10);
}

TEST(GraphicsFonts, AMissingFontFolderIsAFatalError) {
  GraphicsScreen screen("/nonexistent-font-folder");
  // Neither the constructor nor this line may throw; the missing folder matters once text is
  // written.
  screen.line(0, 0, 5, 5);  // drawing needs no font
  EXPECT_THROW(screen.write_text(1, 1, "x"), FatalError);
}

}  // namespace
}  // namespace kalvent::platform
