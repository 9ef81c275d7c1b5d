/*
 * Draws clipped, animated and thick lines on an in-memory screen and checks which pixels end up
 * lit. The fixture installs a headless machine before each test body, and the functions under test
 * take no screen argument, so they reach whichever machine was installed last. Expected pixels
 * come from plain lines or boxes on a separate screen, or from geometry worked out per pixel. The
 * animation tests also read the pauses, tones and keys that the machine records, and some install
 * a second machine midway to start from clean counters.
 */
#include "toolkit/line_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "graphics_pixels.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace kalvent::toolkit {
namespace {

using platform::GraphicsScreen;
using testing::lit_pixels;
using testing::Point;

// The pixels of plain lines drawn on a screen of their own.
std::set<Point> plain_lines(std::initializer_list<std::array<double, 4>> lines) {
  // The scratch screen is not installed anywhere, so drawing on it leaves the screen under test
  // alone. The result holds positions without colours, so tests that care about a colour read the
  // pixel separately.
  GraphicsScreen scratch;
  for (const auto& l : lines) scratch.line(l[0], l[1], l[2], l[3], 15);
  return lit_pixels(scratch);
}

class LineDrawingTest : public ::testing::Test {
 protected:
  // Has to stay ahead of screen, which is bound to a part of it: members are initialised in the
  // order of their declaration.
  platform::HeadlessMachine machine = platform::install_headless();
  GraphicsScreen& screen = machine.graphics;
};

TEST(DegreeFactor, IsTheSinglePrecisionNeighbourOfTheOldConstant) {
  EXPECT_EQ(kDegree, 0.01745328f);
  // Pi/180 is about 0.0174532925, so the constant lies several float steps below it. Computing the
  // factor instead of spelling it out would fail here.
  EXPECT_LT(kDegree, static_cast<float>(M_PI / 180));
}

TEST_F(LineDrawingTest, ClippedLineDrawsTheVisiblePartOrNothing) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    std::set<Point> pixels;
  };
  // Expected ends are the crossings with the clip edges. The line from (-10, 10) to (10, 30) has
  // slope 1 and meets x = 0 at y = 20; the one from (20, -20) to (40, 20) has slope 2 and meets y
  // = 0 at x = 30. The edges belong to the visible part, so 100 is still lit.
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
    // Starts the case on an empty screen; pixels left from the case before would count as drawn by
    // this one.
    screen.set_mode(350);
    screen.set_clip(0, 0, 100, 100);
    ClippedLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit_pixels(screen), c.pixels) << c.what;
  }
}

TEST_F(LineDrawingTest, ClippedLineUsesTheWholeScreenWithoutAClipAndTheCurrentColour) {
  screen.set_colour(6);
  // With slope 1 the right edge, x = 639, is reached after 39 pixels, at y = 339.
  ClippedLine(600, 300, 700, 400);
  EXPECT_EQ(lit_pixels(screen), plain_lines({{600, 300, 639, 339}}));
  EXPECT_EQ(screen.pixel(639, 339), 6);
}

// Tones as heard, with the number of steps paused before each.
class StepCountingSpeaker : public platform::Speaker {
 public:
  // Keeps a reference to the timer, which must therefore outlive the speaker.
  explicit StepCountingSpeaker(const platform::RecordingTimer& timer) : timer_(timer) {}
  void tone(double frequency_hz, double ticks) override {
    // Both vectors grow together, so an index names the same tone in each. The pause count is read
    // at the moment of the tone.
    tones.push_back({frequency_hz, ticks});
    steps_before.push_back(timer_.pauses);
  }
  std::vector<platform::RecordingSpeaker::Tone> tones;
  std::vector<int> steps_before;

 private:
  const platform::RecordingTimer& timer_;
};

TEST_F(LineDrawingTest, AnimatedLineOfLength45SoundsAfterSteps20And40) {
  auto owned = std::make_unique<StepCountingSpeaker>(machine.timer);
  // Taken before ownership moves to the machine, so that the test can still read what the speaker
  // recorded.
  StepCountingSpeaker& speaker = *owned;
  platform::machine().install(std::move(owned));
  screen.set_colour(2);
  AnimatedLine(100, 100, 127, 136, 9.4f);  // 27-36-45
  // 27 and 36 are the legs of a right triangle with hypotenuse 45. The first unit is not animated,
  // which leaves 44 pauses.
  EXPECT_EQ(machine.timer.pauses, 44);
  EXPECT_EQ(machine.timer.total, 44 * kAnimationStepPause);
  EXPECT_EQ(speaker.steps_before, (std::vector<int>{20, 40}));
  EXPECT_EQ(speaker.tones.front(), (platform::RecordingSpeaker::Tone{25500, 0.5}));
  // The first unit is left out; the last piece ends on the end point.
  EXPECT_EQ(screen.pixel(100, 100), 0);
  // One unit along the line is 27/45 = 0.6 across and 36/45 = 0.8 down, so the drawing starts at
  // (100.6, 100.8), which rounds to this pixel. The colour argument 9.4 shows up as 9.
  EXPECT_EQ(screen.pixel(101, 101), 9);
  EXPECT_EQ(screen.pixel(127, 136), 9);
  EXPECT_EQ(screen.colour(), 2);
}

TEST_F(LineDrawingTest, AnimatedLineRunsFromTheStartTowardTheEnd) {
  AnimatedLine(100, 100, 50, 50, 4);
  const std::set<Point> lit = lit_pixels(screen);
  EXPECT_EQ(lit.size(), 49u);
  // Points sort by x first, so the last one in the set is the nearest to the start of this
  // leftward line.
  EXPECT_EQ(*lit.rbegin(), (Point{99, 99}));
  // The length is about 70.7; seventy whole units lead to about 50.503, which rounds to 51, so
  // (50, 50) stays dark.
  EXPECT_EQ(*lit.begin(), (Point{51, 51}));
  for (const Point& p : lit) EXPECT_EQ(p.first, p.second);
}

TEST_F(LineDrawingTest, AnimatedLevelAndUprightLinesAreStraight) {
  struct Case {
    float x1, y1, x2, y2;
    std::set<Point> pixels;
    int steps;
  };
  // The starting pixel stays dark whichever way the line runs, and there is one pause fewer than
  // the length. A line of no length draws nothing and does not pause.
  const Case cases[] = {
      {0, 0, 10, 0, plain_lines({{1, 0, 10, 0}}), 9},
      {10, 0, 0, 0, plain_lines({{0, 0, 9, 0}}), 9},
      {100, 10, 100, 110, plain_lines({{100, 11, 100, 110}}), 99},
      {100, 110, 100, 10, plain_lines({{100, 10, 100, 109}}), 99},
      {5, 5, 5, 5, {}, 0},
  };
  for (const Case& c : cases) {
    // A new machine per case makes the pauses count from zero and the screen start empty.
    const platform::HeadlessMachine fresh = platform::install_headless();
    AnimatedLine(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(lit_pixels(fresh.graphics), c.pixels) << c.x1 << "," << c.y1;
    EXPECT_EQ(fresh.timer.pauses, c.steps);
  }
}

TEST_F(LineDrawingTest, AKeySkipsTheRestOfTheAnimationAndIsTaken) {
  AnimatedLine(100, 100, 127, 136, 9);
  const std::set<Point> whole = lit_pixels(screen);
  const platform::HeadlessMachine fresh = platform::install_headless();
  // Two looks at the keyboard find nothing and the next finds Esc, so the pauses end at 3 instead
  // of 44, well before the first tone at step 20. The rest of the line must still be drawn.
  fresh.keys.idle(2).press(platform::kKeyEsc);
  AnimatedLine(100, 100, 127, 136, 9);
  EXPECT_EQ(lit_pixels(fresh.graphics), whole);
  EXPECT_EQ(fresh.timer.pauses, 3);
  EXPECT_TRUE(fresh.speaker.tones.empty());
  EXPECT_TRUE(fresh.keys.exhausted());
}

TEST_F(LineDrawingTest, ThickLevelAndUprightLinesFillTheirBands) {
  struct Case {
    float x1, y1, x2, y2, width;
    int left, top, right, bottom;
  };
  // Half the width goes to either side of the segment, both borders included: width 10 around y =
  // 100 covers rows 95 to 105.
  const Case cases[] = {
      {100, 100, 200, 100, 10, 100, 95, 200, 105},
      {200, 100, 100, 100, 10, 100, 95, 200, 105},
      {300, 50, 300, 150, 6, 297, 50, 303, 150},
  };
  for (const Case& c : cases) {
    screen.set_mode(350);
    // Differs from the drawing colour 12, so the last check can tell that the current colour
    // survives the call.
    screen.set_colour(1);
    ThickLine(c.x1, c.y1, c.x2, c.y2, 12, c.width);
    GraphicsScreen expected;
    expected.filled_box(c.left, c.top, c.right, c.bottom, 12);
    EXPECT_EQ(lit_pixels(screen), lit_pixels(expected)) << c.x1 << "," << c.y1;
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
      // Half the width is 5. Pixels between 4 and 6 across, or within 1 of either end, are left
      // unchecked because rounding decides them. The midpoint (150, 125) has across 0 and along
      // 55.9, so it must be lit.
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

TEST_F(LineDrawingTest, ThickLineOfWidthZeroIsTheSegmentDrawnTwice) {
  ThickLine(100, 100, 200, 150, 5, 0);
  // Both long sides fall on the segment itself. They are compared as two lines in opposite
  // directions, since a line and its reverse may round to different pixels.
  EXPECT_EQ(lit_pixels(screen), plain_lines({{100, 100, 200, 150}, {200, 150, 100, 100}}));
}

}  // namespace
}  // namespace kalvent::toolkit
