#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "graphics_pixels.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {
namespace {

using platform::GraphicsScreen;
using testing::lit_pixels;
using testing::Point;

// The pixels of plain lines drawn on a screen of their own.
std::set<Point> plain_lines(std::initializer_list<std::array<double, 4>> lines) {
  // This screen is never installed as the machine's, so drawing here leaves the one under test
  // alone. The colour is arbitrary, as the result holds positions and not colours.
  GraphicsScreen scratch;
  for (const auto& l : lines) scratch.line(l[0], l[1], l[2], l[3], 15);
  return lit_pixels(scratch);
}

class LineDrawingTest : public ::testing::Test {
 protected:
  // Must stay declared before the reference below, which is bound to a part of it. GoogleTest
  // builds a new fixture for each test, so each test starts with its own machine.
  platform::HeadlessMachine machine = platform::install_headless();
  GraphicsScreen& screen = machine.graphics;
};

TEST(DegreeFactor, IsTheSinglePrecisionNeighbourOfTheOldConstant) {
  // The literal lies about 1.25e-8 below pi / 180, while floats of this size are 2^-29, about
  // 1.9e-9, apart. The two therefore remain different after rounding, and the strict comparison
  // below holds.
  EXPECT_EQ(kDegree, 0.01745328f);
  EXPECT_LT(kDegree, static_cast<float>(M_PI / 180));
}

TEST_F(LineDrawingTest, ClippedLineDrawsTheVisiblePartOrNothing) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    std::set<Point> pixels;
  };
  // Expected ends are where the segment meets the clip edge. From (20, -20) to (40, 20) y rises 2
  // per pixel, so y = 0 falls at x = 30. The slanted line above the clip would reach y = 0 at x =
  // 50, past its end at x = 30, so nothing shows.
  const Case cases[] = {
      {"inside", 10, 20, 40, 30, plain_lines({{10, 20, 40, 30}})},
      {"inside, ends exchanged", 40, 30, 10, 20, plain_lines({{10, 20, 40, 30}})},
      {"wholly right", 150, 10, 200, 50, {}},
      {"wholly left", -50, 10, -10, 50, {}},
      {"across the left edge", -10, 10, 10, 30, plain_lines({{0, 20, 10, 30}})},
      {"across the right edge", 50, 10, 150, 110, plain_lines({{50, 10, 100, 60}})},
      {"across the top edge", 20, -20, 40, 20, plain_lines({{30, 0, 40, 20}})},
      // The old steps drew (50, 0) for this one.
      {"slanted, wholly above", 10, -20, 30, -10, {}},
      // And divided by zero for these.
      {"level, above", 10, -5, 50, -5, {}},
      {"level, below", 10, 105, 50, 105, {}},
      {"upright, left", -5, 10, -5, 50, {}},
      {"level, across the right edge", 50, 50, 150, 50, plain_lines({{50, 50, 100, 50}})},
      {"upright, across the top edge", 50, -20, 50, 20, plain_lines({{50, 0, 50, 20}})},
      {"touching a corner", 100, 100, 120, 120, {{100, 100}}},
  };
  for (const Case& c : cases) {
    // The cases share one screen and compare whole pixel sets, so pixels left from the case before
    // would fail the next one.
    screen.set_mode(350);
    screen.set_clip(0, 0, 100, 100);
    ClippedLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit_pixels(screen), c.pixels) << c.what;
  }
}

TEST_F(LineDrawingTest, ClippedLineUsesTheWholeScreenWithoutAClipAndTheCurrentColour) {
  screen.set_colour(6);
  // With slope 1 the line leaves at the right edge, x = 639, where y = 339, before it can reach
  // the bottom row, 349.
  ClippedLine(600, 300, 700, 400);
  EXPECT_EQ(lit_pixels(screen), plain_lines({{600, 300, 639, 339}}));
  // Pixel sets carry no colour, so the current colour needs a check of its own.
  EXPECT_EQ(screen.pixel(639, 339), 6);
}

// Far ends cut in single precision once moved the cut points by pixels: the
// segment shows as its visible part, already cut, would.
TEST_F(LineDrawingTest, ClippedLinesWithFarEndsDrawTheirVisiblePart) {
  struct Case {
    float x1, y1, x2, y2;
    std::set<Point> pixels;
  };
  // The expected ends are worked by hand and keep their fractions, since rounding them first could
  // shift the steps between. In the first case y rises 1 for every 2 in x, so the bottom row 349
  // is met at x = 100 + 2 * 249 = 598. In the last, floats near 503 million are 32 apart, yet the
  // cut has to land on x = 128.
  const Case cases[] = {
      {100, 100, 4000100, 2000100, plain_lines({{100, 100, 598, 349}})},
      {-14815434, -5352897, 4776236, 1725594, plain_lines({{180.1709, 0, 639, 165.7754}})},
      {12661189, -9601257, -10915378, 8278007, plain_lines({{0, 341.9387, 450.8989, 0}})},
      {-2921505, -9860075, 2814139, 9497812, plain_lines({{0, 49.4533, 88.7542, 349}})},
      {10214532, -11131454, -2750423, 2998292, plain_lines({{383.4255, 349, 639, 70.4643}})},
      {1e30f, 5e29f, 0, 50, plain_lines({{0, 50, 598, 349}})},
      // The cut beside a near end outside the clip, once worked from the far
      // end, missed by a pixel; a short part of a very long segment was lost.
      {-10.3f, 50, 5.6234131e16f, 1.687024e16f, plain_lines({{0, 53.09, 639, 244.79}})},
      {4.53347182e24f, -1.93428131e25f, -503316352, 2147483648.0f,
       plain_lines({{46.2031, 349, 128, 0}})},
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    ClippedLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit_pixels(screen), c.pixels) << c.x1 << "," << c.y1;
  }
}

// Ends as far as a float holds: the cut is exact, not a distance along a
// segment that rounds by pixels once its ends lie 1e18 away.
TEST_F(LineDrawingTest, ClippedLinesCutExactlyForEveryFiniteEnd) {
  struct Case {
    float x1, y1, x2, y2;
    std::set<Point> pixels;
  };
  const Case cases[] = {
      {-1e18f, 175, 1e18f, 175, plain_lines({{100, 175, 500, 175}})},
      {-1e19f, 175, 1e19f, 175, plain_lines({{100, 175, 500, 175}})},
      {-3e38f, 175, 3e38f, 175, plain_lines({{100, 175, 500, 175}})},
      {-1e20f, -1e20f, 1e20f, 1e20f, plain_lines({{100, 100, 349, 349}})},
      {1e20f, -1e20f, -1e20f, 1e20f, {}},  // y = -x passes below the clip
      {300, -3e38f, 300, 3e38f, plain_lines({{300, 0, 300, 349}})},
      {-1e30f, -1e30f, 1e30f, 1e30f, plain_lines({{100, 100, 349, 349}})},
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    screen.set_clip(100, 0, 500, 349);
    ClippedLine(c.x1, c.y1, c.x2, c.y2);
    std::set<Point> expected;
    for (const Point& p : c.pixels) {
      if (p.first >= 100 && p.first <= 500) expected.insert(p);
    }
    EXPECT_EQ(lit_pixels(screen), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  screen.set_mode(350);
  screen.set_clip(100, 0, 500, 349);
  ClippedLine(-1e18f, 175, 1e18f, 175);
  EXPECT_EQ(lit_pixels(screen).size(), 401u);
}

// A clip rectangle is the one between its edges, whichever way round.
TEST_F(LineDrawingTest, AClipGivenEitherWayRoundCutsTheSame) {
  // Adds to whatever is on the screen and returns all of it, so the screen has to be blank before
  // each call.
  const auto triangle = [&] {
    ClippedLine(50, 300, 350, 20);
    ClippedLine(350, 20, 600, 300);
    ClippedLine(600, 300, 50, 300);
    ClippedLine(-1e7f, -4999950, 1e7f, 5000050);  // y = x / 2 + 50, far both ways
    return lit_pixels(screen);
  };
  screen.set_clip(100, 50, 300, 320);
  const std::set<Point> forward = triangle();
  // Keeps the comparisons below from passing on empty sets. Three of the four lines cross the
  // clip, with about 201 pixels each, one for each column from 100 to 300; the second lies wholly
  // to the right.
  EXPECT_GT(forward.size(), 400u);
  // Left and right exchanged, then top and bottom, then both.
  for (const platform::PixelRect reversed :
       {platform::PixelRect{300, 50, 100, 320}, platform::PixelRect{100, 320, 300, 50},
        platform::PixelRect{300, 320, 100, 50}}) {
    screen.set_mode(350);
    screen.set_clip(reversed.x1, reversed.y1, reversed.x2, reversed.y2);
    EXPECT_EQ(triangle(), forward) << reversed.x1 << "," << reversed.y1;
  }
}

// Not a number, or infinite, in any place: nothing drawn, no time taken.
TEST_F(LineDrawingTest, ACoordinateThatIsNoNumberDrawsNothing) {
  for (const float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    for (std::size_t place = 0; place < 5; ++place) {
      std::array<float, 5> a{100, 100, 300, 200, 5};  // the fifth is the width
      a[place] = bad;
      // A new machine for each place gives a blank screen and a pause count of zero.
      const platform::HeadlessMachine fresh = platform::install_headless();
      // With the bad value in the width, the four coordinates are finite and these two calls would
      // properly draw, so they are left out.
      if (place < 4) {
        ClippedLine(a[0], a[1], a[2], a[3]);
        AnimatedLine(a[0], a[1], a[2], a[3], 15);
      }
      ThickLine(a[0], a[1], a[2], a[3], 14, a[4]);
      EXPECT_TRUE(lit_pixels(fresh.graphics).empty()) << place << " " << bad;
      EXPECT_EQ(fresh.timer.pauses, 0) << place << " " << bad;
    }
  }
}

// Tones as heard, with the number of steps paused before each.
class StepCountingSpeaker : public platform::Speaker {
 public:
  // Holds a reference to the timer, which has to outlive this speaker.
  explicit StepCountingSpeaker(const platform::RecordingTimer& timer) : timer_(timer) {}
  void tone(double frequency_hz, double ticks) override {
    tones.push_back({frequency_hz, ticks});
    // Pushed together with the tone, so the same index in both vectors means the same tone.
    steps_before.push_back(timer_.pauses);
  }
  std::vector<platform::RecordingSpeaker::Tone> tones;
  std::vector<int> steps_before;

 private:
  const platform::RecordingTimer& timer_;
};

TEST_F(LineDrawingTest, AnimatedLineOfLength45SoundsAfterSteps20And40) {
  auto owned = std::make_unique<StepCountingSpeaker>(machine.timer);
  // Taken before ownership is handed over. Moving the unique_ptr does not move the speaker itself,
  // so the reference holds for as long as the machine keeps it.
  StepCountingSpeaker& speaker = *owned;
  platform::machine().install(std::move(owned));
  // A colour other than the line's, so that the last check can tell that drawing put it back.
  screen.set_colour(2);
  AnimatedLine(100, 100, 127, 136, 9.4f);  // 27-36-45
  // Length 45 less the first unit, which is not drawn, leaves 44 steps; a tone every 20 steps then
  // gives two.
  EXPECT_EQ(machine.timer.pauses, 44);
  EXPECT_EQ(machine.timer.total, 44 * kAnimationStepPause);
  EXPECT_EQ(speaker.steps_before, (std::vector<int>{20, 40}));
  EXPECT_EQ(speaker.tones.front(), (platform::RecordingSpeaker::Tone{25500, 0.5}));
  // The first unit is left out; the last piece ends on the end point.
  EXPECT_EQ(screen.pixel(100, 100), 0);
  // One unit along the segment is (0.6, 0.8), so the first unit ends at (100.6, 100.8), which
  // rounds to this pixel. The colour 9.4 arrives as 9.
  EXPECT_EQ(screen.pixel(101, 101), 9);
  EXPECT_EQ(screen.pixel(127, 136), 9);
  EXPECT_EQ(screen.colour(), 2);
}

TEST_F(LineDrawingTest, AnimatedLineRunsFromTheStartTowardTheEnd) {
  AnimatedLine(100, 100, 50, 50, 4);
  const std::set<Point> lit = lit_pixels(screen);
  // The length is about 70.71. Seventy whole units end near 50.503, which rounds to 51, so the end
  // point (50, 50) stays dark; the first unit ends near 99.29, so (100, 100) does too. That leaves
  // 51 to 99, or 49 pixels.
  EXPECT_EQ(lit.size(), 49u);
  // The set is ordered by x first, so its last element is the one nearest the start.
  EXPECT_EQ(*lit.rbegin(), (Point{99, 99}));
  EXPECT_EQ(*lit.begin(), (Point{51, 51}));
  for (const Point& p : lit) EXPECT_EQ(p.first, p.second);
}

TEST_F(LineDrawingTest, AnimatedLevelAndUprightLinesAreStraight) {
  struct Case {
    float x1, y1, x2, y2;
    std::set<Point> pixels;
    int steps;
  };
  // The missing end shows the direction: 0 to 10 lacks x = 0, while 10 to 0 lacks x = 10. Steps
  // are the length less one, and a segment of no length has none.
  const Case cases[] = {
      {0, 0, 10, 0, plain_lines({{1, 0, 10, 0}}), 9},
      {10, 0, 0, 0, plain_lines({{0, 0, 9, 0}}), 9},
      {100, 10, 100, 110, plain_lines({{100, 11, 100, 110}}), 99},
      {100, 110, 100, 10, plain_lines({{100, 10, 100, 109}}), 99},
      {5, 5, 5, 5, {}, 0},
  };
  for (const Case& c : cases) {
    const platform::HeadlessMachine fresh = platform::install_headless();
    AnimatedLine(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(lit_pixels(fresh.graphics), c.pixels) << c.x1 << "," << c.y1;
    EXPECT_EQ(fresh.timer.pauses, c.steps);
  }
}

TEST_F(LineDrawingTest, AKeySkipsTheRestOfTheAnimationAndIsTaken) {
  AnimatedLine(100, 100, 127, 136, 9);
  // The uninterrupted run is the reference: a key may cut the pauses short but must not change the
  // picture.
  const std::set<Point> whole = lit_pixels(screen);
  const platform::HeadlessMachine fresh = platform::install_headless();
  // Two polls find nothing and the third finds the key, hence three pauses below. The first tone
  // would come after 20 steps, so none is heard.
  fresh.keys.idle(2).press(platform::kKeyEsc);
  AnimatedLine(100, 100, 127, 136, 9);
  EXPECT_EQ(lit_pixels(fresh.graphics), whole);
  EXPECT_EQ(fresh.timer.pauses, 3);
  EXPECT_TRUE(fresh.speaker.tones.empty());
  EXPECT_TRUE(fresh.keys.exhausted());
}

// However long the segment, only the pieces that show cost anything, and a
// key waiting ends the pauses at the first of them. Work is counted in
// primitives drawn.
TEST_F(LineDrawingTest, AnimatedLinesOfAnyLengthCostWhatShows) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    bool key;
    int pauses;
    std::set<Point> pixels;
  };
  // Lengths lie on both sides of 2^24 = 16777216, above which neighbouring floats are 2 apart and
  // adding 1 to a float may leave it unchanged. Without a key, the visible pieces from x = 101 to
  // 639 give 539 pauses.
  const Case cases[] = {
      {"16 million, a key waiting", 100, 100, 16000100, 100, true, 1,
       plain_lines({{101, 100, 639, 100}})},
      {"17 million, a key waiting", 100, 100, 17000100, 100, true, 1,
       plain_lines({{101, 100, 639, 100}})},
      {"17 million", 100, 100, 17000100, 100, false, 539, plain_lines({{101, 100, 639, 100}})},
      {"far off both ways", -1e7f, 175, 1e7f, 175, true, 1, plain_lines({{0, 175, 639, 175}})},
      {"upright, 2^25 long", 320, 0x1p25f, 320, -10, true, 1, plain_lines({{320, 0, 320, 349}})},
      // Nothing shows, so the key is left for the caller.
      {"wholly off the screen", 1000, 1000, 1.7e7f, 1000, true, 0, {}},
  };
  for (const Case& c : cases) {
    const platform::HeadlessMachine fresh = platform::install_headless();
    if (c.key) fresh.keys.press(platform::kKeyEsc);
    const std::uint64_t before = fresh.graphics.version();
    AnimatedLine(c.x1, c.y1, c.x2, c.y2, 15);
    // Well above the 539 pieces that can show in a row, and far below the millions of units in the
    // whole segment.
    EXPECT_LE(fresh.graphics.version() - before, 1000u) << c.what;
    EXPECT_EQ(fresh.timer.pauses, c.pauses) << c.what;
    // The queue is empty if no key was put in or if the animation took it. In the last case
    // nothing pauses, so the key must still be there.
    EXPECT_EQ(fresh.keys.exhausted(), !c.key || c.pauses > 0) << c.what;
    EXPECT_EQ(fresh.speaker.tones.size(), c.key ? 0u : 26u) << c.what;  // after 20, 40, ... 520
    EXPECT_EQ(lit_pixels(fresh.graphics), c.pixels) << c.what;
  }
}

TEST_F(LineDrawingTest, ThickLevelAndUprightLinesFillTheirBands) {
  struct Case {
    float x1, y1, x2, y2, width;
    int left, top, right, bottom;
  };
  // Half the width goes to either side with both edges included: width 10 around y = 100 fills
  // rows 95 to 105, eleven of them. The band does not reach past the segment's ends.
  const Case cases[] = {
      {100, 100, 200, 100, 10, 100, 95, 200, 105},
      {200, 100, 100, 100, 10, 100, 95, 200, 105},
      {300, 50, 300, 150, 6, 297, 50, 303, 150},
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    screen.set_colour(1);
    ThickLine(c.x1, c.y1, c.x2, c.y2, 12, c.width);
    GraphicsScreen expected;
    expected.filled_box(c.left, c.top, c.right, c.bottom, 12);
    EXPECT_EQ(lit_pixels(screen), lit_pixels(expected)) << c.x1 << "," << c.y1;
    // The sets above match shapes alone; this checks the colour, and the next line that the
    // current colour is restored.
    EXPECT_EQ(screen.pixel(c.left, c.top), 12);
    EXPECT_EQ(screen.colour(), 1);
  }
}

TEST_F(LineDrawingTest, ThickSlantedLineFillsTheBandAroundTheSegment) {
  ThickLine(100, 100, 200, 150, 5, 10);
  const double length = std::hypot(100.0, 50.0);
  for (int y = 80; y <= 170; ++y) {
    for (int x = 80; x <= 220; ++x) {
      // Distance across the segment and position along it.
      const double across = std::abs((x - 100) * 50.0 - (y - 100) * 100.0) / length;
      const double along = ((x - 100) * 100.0 + (y - 100) * 50.0) / length;
      // The half width is 5, so pixels between 4 and 6 from the segment are left unchecked, as
      // rounding may decide them either way. The middle, (150, 125), has across 0 and must be lit;
      // (150, 140) has across about 13.4 and must be dark.
      const bool inside = along > 1 && along < length - 1 && across < 4;
      const bool outside = along < -1 || along > length + 1 || across > 6;
      if (inside) {
        EXPECT_EQ(screen.pixel(x, y), 5) << x << "," << y;
      } else if (outside) {
        EXPECT_EQ(screen.pixel(x, y), 0) << x << "," << y;
      }
    }
  }
}

// Every lit pixel lies in the band (give or take the rounding of its corners
// and edges, 1.25 pixels), and every pixel well inside it is lit.
void ExpectBand(const GraphicsScreen& screen, double x1, double y1, double x2, double y2,
                double width) {
  constexpr double kSlack = 1.25;
  // Measured from a far end, every pixel would lie at the same place.
  if (std::max(std::abs(x2), std::abs(y2)) < std::max(std::abs(x1), std::abs(y1))) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  width = std::abs(width);
  const double length = std::hypot(x2 - x1, y2 - y1);
  int wrong = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const double across = std::abs((x - x1) * (y2 - y1) - (y - y1) * (x2 - x1)) / length;
      const double along = ((x - x1) * (x2 - x1) + (y - y1) * (y2 - y1)) / length;
      const bool lit = screen.pixel(x, y) != 0;
      const bool in_band =
          across <= width / 2 + kSlack && along >= -kSlack && along <= length + kSlack;
      const bool well_inside =
          across < width / 2 - kSlack && along > kSlack && along < length - kSlack;
      if (lit ? !in_band : well_inside) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << x1 << "," << y1 << " " << x2 << "," << y2 << " width " << width;
}

// The old fill started from the segment's middle, which a narrow band's
// outline can pass over, and then flooded the screen.
TEST_F(LineDrawingTest, ThickLinesOfAnyWidthStayInTheirBands) {
  struct Case {
    float x1, y1, x2, y2, width;
  };
  std::vector<Case> cases = {
      {0, 0, 639, 349, 1},          {283, 324, 454, 161, 1},
      {100, 100, 100.5f, 300, 1},   {-1e7f, -4999950, 1e7f, 5000050, 20},
      {300, -2e7f, 330, 2e7f, 3.5}, {320, 175, 1e30f, 175, 40},
  };
  std::mt19937 random(1225);
  std::uniform_int_distribution<int> x(-100, 740);
  std::uniform_int_distribution<int> y(-100, 450);
  std::uniform_real_distribution<float> narrow(0.25f, 4);
  std::uniform_real_distribution<float> wide(4, 40);
  while (cases.size() < 300) {
    const Case c{static_cast<float>(x(random)), static_cast<float>(y(random)),
                 static_cast<float>(x(random)), static_cast<float>(y(random)),
                 cases.size() % 3 == 0   ? 1
                 : cases.size() % 3 == 1 ? narrow(random)
                                         : wide(random)};
    if (std::hypot(c.x2 - c.x1, c.y2 - c.y1) >= 2) cases.push_back(c);
  }
  // Far end first, the band once went unfilled: cut to the screen, it was
  // measured from that end (a line_fuzz finding). Added last, so that the
  // random cases stay as they were.
  cases.insert(cases.end(), {{1e30f, 1e30f, -80, -80, -80}, {1e30f, 175, 320, 175, 40}});
  for (const Case& c : cases) {
    screen.set_mode(350);
    ThickLine(c.x1, c.y1, c.x2, c.y2, 14, c.width);
    ExpectBand(screen, c.x1, c.y1, c.x2, c.y2, c.width);
  }
}

// A band wider than the screen fills what it covers of it, whatever the width.
TEST_F(LineDrawingTest, BandsWiderThanTheScreenFillWhatTheyCover) {
  struct Case {
    float x1, y1, x2, y2, width;
    int rows_from, rows_to;  // the rows filled, every column of them
  };
  const Case cases[] = {
      {320, 0, 320, 349, 1e8f, 0, 349},  {320, 100, 320, 200, 1e8f, 100, 200},
      {320, 0, 320, 349, 1e9f, 0, 349},  {0, 175, 639, 175, 1e9f, 0, 349},
      {320, 0, 320, 349, 1e20f, 0, 349}, {320, 50, 320, 300, 3e38f, 50, 300},
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    ThickLine(c.x1, c.y1, c.x2, c.y2, 14, c.width);
    int filled = 0;
    for (const Point& p : lit_pixels(screen)) {
      EXPECT_EQ(screen.pixel(p.first, p.second), 14);
      filled += p.second >= c.rows_from && p.second <= c.rows_to;
    }
    EXPECT_EQ(filled, 640 * (c.rows_to - c.rows_from + 1)) << c.width << " at " << c.y1;
    // Nothing beyond the segment's ends, where the band's caps stand.
    EXPECT_LE(lit_pixels(screen).size(), 640u * (c.rows_to - c.rows_from + 2)) << c.width;
  }
}

TEST_F(LineDrawingTest, ThickLineOfWidthZeroIsTheSegmentDrawnTwice) {
  ThickLine(100, 100, 200, 150, 5, 0);
  // The expected set is drawn both ways because a plain line may round its halfway points
  // differently when its ends are exchanged.
  EXPECT_EQ(lit_pixels(screen), plain_lines({{100, 100, 200, 150}, {200, 150, 100, 100}}));
}

}  // namespace
}  // namespace kalvent::toolkit
