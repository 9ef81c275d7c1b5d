#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "graphics_pixels.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {
namespace {

using testing::lit_pixels;
using testing::picture;
using testing::Point;

class GraphicsScreenTest : public ::testing::Test {
 protected:
  GraphicsScreen& screen = install_headless().graphics;
};

TEST_F(GraphicsScreenTest, ModesGiveTheirSizesClearedAndUnclipped) {
  screen.set_colour(4);
  screen.set_clip(10, 10, 20, 20);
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
    screen.set_mode(350);
    screen.line(c.x1, c.y1, c.x2, c.y2, 3);
    EXPECT_EQ(lit_pixels(screen), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(screen.pixel(static_cast<int>(c.pixels.begin()->first), c.pixels.begin()->second), 3);
  }
}

// The Bresenham loop walked over every step of the line, each pixel kept
// when it lies in the rectangle.
std::vector<Point> walked_line(double x1, double y1, double x2, double y2, const PixelRect& clip) {
  auto x = static_cast<std::int64_t>(std::nearbyint(x1));
  auto y = static_cast<std::int64_t>(std::nearbyint(y1));
  const auto end_x = static_cast<std::int64_t>(std::nearbyint(x2));
  const auto end_y = static_cast<std::int64_t>(std::nearbyint(y2));
  const int step_x = x < end_x ? 1 : -1;
  const int step_y = y < end_y ? 1 : -1;
  const std::int64_t dx = std::abs(end_x - x);
  const std::int64_t dy = std::abs(end_y - y);
  const bool x_major = dx >= dy;
  const std::int64_t major = x_major ? dx : dy;
  const std::int64_t minor = x_major ? dy : dx;
  std::int64_t error = 2 * minor - major;
  std::vector<Point> kept;
  for (std::int64_t i = 0; i <= major; ++i) {
    if (x >= clip.x1 && x <= clip.x2 && y >= clip.y1 && y <= clip.y2) {
      kept.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    if (error > 0) {
      (x_major ? y : x) += x_major ? step_y : step_x;
      error -= 2 * major;
    }
    error += 2 * minor;
    (x_major ? x : y) += x_major ? step_x : step_y;
  }
  return kept;
}

std::size_t lit_count(const GraphicsScreen& screen) {
  std::size_t lit = 0;
  for (const std::uint8_t p : screen.pixels()) lit += p != 0;
  return lit;
}

// Reached in closed form at the clip, a line still sets the pixels that
// walking it step by step sets, however far off its ends lie.
TEST_F(GraphicsScreenTest, LinesSetThePixelsOfTheirWholeWalk) {
  std::mt19937 random(20261225);
  std::uniform_real_distribution<double> near(-400, 1000);
  std::uniform_real_distribution<double> far(-30000, 30000);
  std::uniform_real_distribution<double> farther(1e6, 3e6);
  std::uniform_real_distribution<double> turn(0, 2 * M_PI);
  std::uniform_int_distribution<int> edge(-20, 660);
  for (int i = 0; i < 600; ++i) {
    screen.set_mode(i % 5 == 0 ? 200 : 350);
    if (i % 3 == 0) screen.set_clip(edge(random), edge(random), edge(random), edge(random));
    auto& range = i % 2 == 0 ? near : far;
    double c[4] = {range(random), range(random), range(random), range(random)};
    if (i % 40 == 1) {  // through a point on the screen, both ends far
      const double angle = turn(random);
      const double before = farther(random);
      const double after = farther(random);
      const double x = near(random) / 2 + 100;
      const double y = near(random) / 4 + 50;
      c[0] = x - before * std::cos(angle);
      c[1] = y - before * std::sin(angle);
      c[2] = x + after * std::cos(angle);
      c[3] = y + after * std::sin(angle);
    }
    if (i % 4 != 0) {
      for (double& v : c) v = std::round(v);
    }
    const std::vector<Point> walked = walked_line(c[0], c[1], c[2], c[3], screen.clip());
    EXPECT_EQ(screen.line(c[0], c[1], c[2], c[3], 5), static_cast<int>(walked.size())) << i;
    EXPECT_EQ(lit_count(screen), walked.size()) << i;
    for (const Point& p : walked) ASSERT_EQ(screen.pixel(p.first, p.second), 5) << i;
  }
}

// Far ends keep the slope: along the longer axis each column (or row) the
// line crosses on the screen holds one pixel, within half a pixel of the
// exact line, and drawing it costs only those pixels.
TEST_F(GraphicsScreenTest, LinesWithFarEndsKeepTheirSlope) {
  struct Case {
    double x1, y1, x2, y2;
  };
  const Case cases[] = {
      {100, 100, 4000100, 2000100},            // y = x / 2 + 50
      {-1e7, -4999950, 1e7, 5000050},          // the same, both ends far
      {-4999700, -2e7, 5000300, 2e7},          // x = y / 4 + 300, upright
      {-3e12, 1e12 + 100, 3e12, -1e12 + 100},  // y = 100 - x / 3
      {50, 300, 7e25, -3e25},                  // past the exact reach
      {1e30, 1e30 + 1e23, 10, 20},             // the near end second
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    const int set = screen.line(c.x1, c.y1, c.x2, c.y2, 7);
    const bool x_major = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1);
    // Along the longer axis a, across it b, from the nearer end.
    const bool first_nearer = std::abs(c.x1) + std::abs(c.y1) <= std::abs(c.x2) + std::abs(c.y2);
    const long double a1 = x_major ? c.x1 : c.y1, b1 = x_major ? c.y1 : c.x1;
    const long double a2 = x_major ? c.x2 : c.y2, b2 = x_major ? c.y2 : c.x2;
    const long double base_a = first_nearer ? a1 : a2, base_b = first_nearer ? b1 : b2;
    const long double slope = (b2 - b1) / (a2 - a1);
    const int size = x_major ? screen.width() : screen.height();
    const int across = x_major ? screen.height() : screen.width();
    int crossed = 0;
    for (int a = 0; a < size; ++a) {
      const long double ideal = base_b + (a - base_a) * slope;
      std::vector<int> lit;
      for (int b = 0; b < across; ++b) {
        if ((x_major ? screen.pixel(a, b) : screen.pixel(b, a)) != 0) lit.push_back(b);
      }
      EXPECT_LE(lit.size(), 1u) << c.x1 << " at " << a;
      for (const int b : lit) EXPECT_LE(std::abs(b - ideal), 0.5L + 1e-9L) << c.x1 << " at " << a;
      if (a >= std::min(a1, a2) && a <= std::max(a1, a2) && ideal > 0.5L && ideal < across - 1.5L) {
        ++crossed;
        EXPECT_EQ(lit.size(), 1u) << c.x1 << " at " << a;
      }
    }
    EXPECT_GT(crossed, 50) << c.x1;
    EXPECT_EQ(static_cast<std::size_t>(set), lit_count(screen)) << c.x1;
  }
  screen.set_mode(350);
  screen.line(100, 100, 4000100, 2000100, 7);
  EXPECT_EQ(screen.pixel(300, 200), 7);
  EXPECT_EQ(screen.pixel(300, 300), 0);
}

// A coordinate that is not a number, or is infinite, in any place.
TEST_F(GraphicsScreenTest, LinesAndPolygonsWithACoordinateThatIsNoNumberDrawNothing) {
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    for (std::size_t place = 0; place < 4; ++place) {
      std::array<double, 4> c{100, 100, 300, 200};
      c[place] = bad;
      screen.set_mode(350);
      EXPECT_EQ(screen.line(c[0], c[1], c[2], c[3], 9), 0) << place;
      const std::array<Corner, 3> corners{{{c[0], c[1]}, {c[2], c[3]}, {50, 300}}};
      screen.filled_polygon(corners, 9);
      EXPECT_EQ(lit_count(screen), 0u) << place << " " << bad;
    }
  }
}

// The outline and what it encloses, and nothing else: a colour already on
// the screen neither stops the fill nor lets it out.
TEST_F(GraphicsScreenTest, FilledPolygonsPaintTheirOutlineAndWhatItEncloses) {
  struct Case {
    std::vector<Corner> corners;
    PixelRect box;  // the same pixels as a filled box
  };
  const Case cases[] = {
      {{{10, 20}, {60, 20}, {60, 50}, {10, 50}}, {10, 20, 60, 50}},
      {{{60, 50}, {60, 20}, {10, 20}, {10, 50}}, {10, 20, 60, 50}},  // the other way round
      {{{-1e20, -1e20}, {1e20, -1e20}, {1e20, 1e20}, {-1e20, 1e20}}, {0, 0, 639, 349}},
      {{{-1e9, 100}, {1e9, 100}, {1e9, 120}, {-1e9, 120}}, {0, 100, 639, 120}},
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    screen.line(0, 35, 639, 35, 4);  // across the band, in the band's colour
    screen.line(0, 110, 639, 110, 4);
    screen.set_pixel(5, 5, 4);
    screen.filled_polygon(c.corners, 4);
    GraphicsScreen expected;
    expected.line(0, 35, 639, 35, 4);
    expected.line(0, 110, 639, 110, 4);
    expected.set_pixel(5, 5, 4);
    expected.filled_box(c.box.x1, c.box.y1, c.box.x2, c.box.y2, 4);
    EXPECT_EQ(lit_pixels(screen), lit_pixels(expected)) << c.corners[0].x;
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
  screen.flood_fill(5, 3, 6, 3);
  GraphicsImage block{20, 20, std::vector<std::uint8_t>(400, 8)};
  screen.put_xor(0, 0, block);
  screen.write_text(1, 3, "AB");
  for (const Point& p : lit_pixels(screen)) {
    EXPECT_TRUE(p.first >= 2 && p.first <= 12 && p.second >= 2 && p.second <= 8)
        << p.first << "," << p.second;
  }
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
  EXPECT_EQ(screen.pixel(25, 15), 2 ^ 11);
  EXPECT_EQ(screen.pixel(22, 14), 11);
  screen.put_xor(20, 12, bar);
  EXPECT_EQ(std::vector<std::uint8_t>(screen.pixels().begin(), screen.pixels().end()), before);
  // Outside the screen a capture holds 0 and a put changes nothing.
  const GraphicsImage corner = screen.capture(-2, -2, 0, 0);
  EXPECT_EQ(corner.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 5}));
  screen.put_xor(638, 348, bar);
  EXPECT_EQ(screen.pixel(639, 349), 11);
}

TEST_F(GraphicsScreenTest, TextInBothCellSizesFromTheConsoleFonts) {
  screen.set_colour(14);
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
  EXPECT_EQ(lit_pixels(screen).size(), 64u);
  EXPECT_EQ(screen.pixel(632, 192), 14);
  EXPECT_EQ(screen.pixel(639, 199), 14);
}

TEST_F(GraphicsScreenTest, GlyphsTheMainFontLacksComeFromTheirStandIns) {
  // ► (16) as ▶, ∞ (236) from the fallback font, and ¶ (20), for which the
  // main font lists an empty cell: no cell stays blank.
  screen.write_text(1, 1, "\x10\xEC\x14");
  std::array<int, 3> lit{};
  for (const Point& p : lit_pixels(screen)) ++lit[static_cast<std::size_t>(p.first / 8)];
  EXPECT_GT(lit[0], 10);
  EXPECT_GT(lit[1], 6);
  EXPECT_GT(lit[2], 10);
}

TEST(GraphicsFonts, AMissingFontFolderIsAFatalError) {
  GraphicsScreen screen("/nonexistent-font-folder");
  screen.line(0, 0, 5, 5);  // drawing needs no font
  EXPECT_THROW(screen.write_text(1, 1, "x"), FatalError);
}

}  // namespace
}  // namespace kalvent::platform
