#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "fatal_error_of.h"
#include "graphics_pixels.h"
#include "in_child.h"
#include "temp_dir.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {
namespace {

using platform::PixelRect;
using testing::lit_pixels;
using testing::Point;

// (100, 50)-(300, 150) with aspect 0.5: on a 350-row screen the rows 200 to 300.
constexpr DrawingViewport kViewport{100, 300, 50, 150, 0.5f};
// Scale 1 from a 100 x 100 drawing, bottom at height 0.
constexpr DrawingViewport kUnitViewport{0, 100, 0, 100, 1};

class VectorDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.set_colour(14); }
  // Everything outside the viewport in colour 7, to see what the call touches.
  void paint_background() { screen.filled_box(0, 0, 639, 349, 7); }
  void draw(std::string_view text, DrawingViewport viewport = kViewport, float mode = 9) {
    testing::write_file("DRAWING.DAT", text);
    ShowVectorDrawing("DRAWING.DAT", mode, viewport);
  }
  // Pixels in the drawing's colour inside the viewport's frame.
  std::set<Point> drawn() const {
    std::set<Point> points;
    for (const Point& p : lit_pixels(screen)) {
      if (screen.pixel(p.first, p.second) == 14) points.insert(p);
    }
    return points;
  }

  testing::ScopedTempDir dir;
  platform::GraphicsScreen& screen = platform::install_headless().graphics;
};

TEST_F(VectorDrawingTest, HeightTenIsRow190InMode2AndRow340InAnyOther) {
  for (const float mode : {2.0f, 9.0f, 0.0f}) {
    screen.set_mode(mode == 2 ? 200 : 350);
    screen.set_colour(14);
    draw("0,0,100,100,1\n1,1,0,0,0\n50,10\n", kUnitViewport, mode);
    EXPECT_EQ(drawn(), (std::set<Point>{{50, mode == 2 ? 190 : 340}})) << mode;
  }
}

TEST_F(VectorDrawingTest, TheDrawingIsFittedIntoTheViewport) {
  draw("0,0,400,100,1\n4,2,0,0,0\n0,0\n400,100\n");
  // sx = sy = 0.5: the corners land on (100, 350 - 50) and (300, 350 - 100).
  EXPECT_EQ(screen.pixel(100, 300), 14);
  EXPECT_EQ(screen.pixel(300, 250), 14);
  EXPECT_EQ(screen.pixel(200, 275), 14);
  EXPECT_EQ(drawn().size(), 201u);
}

TEST_F(VectorDrawingTest, ItemsThatAreNotLinesLeaveTheViewportClearedAndFramed) {
  paint_background();
  draw(
      "0,0,400,100,3\n"
      "3,2,0,0,0\n10,20,30,40\nA label, and more\n"
      "20,0,0,0,0\nabc\ndef\n*end\n"
      "21,0,0,0,0\n");
  for (int y = 190; y <= 310; ++y) {
    for (int x = 90; x <= 310; ++x) {
      const bool frame = ((x == 100 || x == 300) && y >= 200 && y <= 300) ||
                         ((y == 200 || y == 300) && x >= 100 && x <= 300);
      const bool inside = x > 100 && x < 300 && y > 200 && y < 300;
      EXPECT_EQ(screen.pixel(x, y), frame ? 1 : inside ? 0 : 7) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.colour(), 14);
}

TEST_F(VectorDrawingTest, AnItemOfKind20TakesItsLinesThroughTheStarredOne) {
  draw("0,0,100,100,2\n20,5,0,0,0\nabc\ndef\n*end\n1,1,0,0,0\n30,40\n", kUnitViewport);
  EXPECT_EQ(drawn(), (std::set<Point>{{30, 310}}));
}

TEST_F(VectorDrawingTest, OtherKindsPassTheirPointsOver) {
  draw("0,0,100,100,2\n7,2,0,0,0\n1,2\n3,4\n1,1,0,0,0\n30,40\n", kUnitViewport);
  EXPECT_EQ(drawn(), (std::set<Point>{{30, 310}}));
}

TEST_F(VectorDrawingTest, OnePointIsAPixelAndNoPointsDrawNothing) {
  draw("0,0,100,100,3\n1,0,0,0,0\n1,1,0,0,0\n20,30\n1,0,0,0,0\n", kUnitViewport);
  EXPECT_EQ(drawn(), (std::set<Point>{{20, 320}}));
}

TEST_F(VectorDrawingTest, LinesAreCutToTheViewportAndTheClipIsReleasedAfter) {
  draw("0,0,400,100,1\n1,2,0,0,0\n-400,50\n800,50\n");
  for (const Point& p : drawn()) {
    EXPECT_TRUE(p.first >= 100 && p.first <= 300 && p.second == 275) << p.first;
  }
  EXPECT_EQ(drawn().size(), 201u);
  EXPECT_EQ(screen.clip(), (PixelRect{0, 0, 639, 349}));
}

// An end between 2^51 and 2^52 is drawn where it lies, not held at the far
// cut's edge, which bent this line into the next column (a fuzz finding).
TEST_F(VectorDrawingTest, AFarEndWithinExactReachKeepsTheSlope) {
  // Scale 1 into (500, 150)-(600, 350): rows 0 to 200, the segment from
  // (8490474536960, -3141475445506048) to (521, 183) on the screen.
  draw("0,0,100,200,1\n1,2,0,0,0\n8490474536960,3141475445506048\n21,17\n",
       DrawingViewport{500, 600, 150, 350, 2});
  // At row 0 the line lies at x = 521.4946, still in column 521.
  std::set<Point> column;
  for (int y = 0; y <= 183; ++y) column.insert({521, y});
  EXPECT_EQ(drawn(), column);
}

TEST_F(VectorDrawingTest, TheDefaultViewportIsTheWholeScreenFramedAlongItsBorder) {
  EXPECT_EQ(WholeScreenViewport(2).top, 200);
  EXPECT_EQ(WholeScreenViewport(9).aspect, 0.75f);
  testing::write_file("DRAWING.DAT", "0,0,4,3,1\n1,2,0,0,0\n0,0\n4,3\n");
  ShowVectorDrawing("DRAWING.DAT", 9);
  for (const Point& p : {Point{0, 0}, Point{639, 0}, Point{639, 349}, Point{320, 0}}) {
    EXPECT_EQ(screen.pixel(p.first, p.second), 1);
  }
  // The viewport is wider than 4:3, so the drawing's 3 rise to 255 pixels
  // and its 4 reach across 465: (0, 0) on the bottom left corner at row
  // 349, (4, 3) at (465, 350 - 255).
  EXPECT_EQ(screen.pixel(0, 349), 14);
  EXPECT_EQ(screen.pixel(465, 95), 14);
}

TEST_F(VectorDrawingTest, DegenerateGeometryNeverDividesByZero) {
  paint_background();
  // No width: nothing at all is drawn.
  draw("0,0,100,100,1\n1,1,0,0,0\n50,50\n", {100, 100, 50, 150, 1});
  EXPECT_EQ(lit_pixels(screen).size(), 640u * 350u);
  EXPECT_EQ(screen.pixel(100, 300), 7);
  // A drawing with no height is fitted by its width: sx = sy = 2.
  draw("0,0,100,0,1\n1,2,0,0,0\n0,0\n100,0\n");
  EXPECT_EQ(screen.pixel(101, 300), 14);
  EXPECT_EQ(screen.pixel(299, 300), 14);
  // A single point at scale 1.
  draw("5,5,5,5,1\n1,2,0,0,0\n5,5\n7,8\n");
  EXPECT_EQ(drawn(), (std::set<Point>{{100, 300}, {101, 299}, {101, 298}, {102, 297}}));
}

// A drawing wider than a float holds has scale 0, and at that scale a point
// past a float stands at no number: it sets no pixel, where 0 once stood for it.
TEST_F(VectorDrawingTest, APointThatComesOutAsNoNumberSetsNoPixel) {
  draw("-3e38,0,3e38,100,1\n1,1,0,0,0\n1e39,50\n", {0, 100, 10, 110, 1});
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(screen.pixel(0, 340), 1);
}

TEST_F(VectorDrawingTest, AFileThatEndsEarlyOrIsMissingIsAFatalError) {
  testing::write_file("SHORT.DAT", "0,0,100,100,2\n1,2,0,0,0\n5,5\n");
  EXPECT_EQ(testing::fatal_error_of([] { ShowVectorDrawing("SHORT.DAT", 9); }).code(),
            platform::ErrorCode::kInputPastEnd);
  EXPECT_EQ(testing::fatal_error_of([] { ShowVectorDrawing("NONE.DAT", 9); }).code(),
            platform::ErrorCode::kFileNotFound);
}

// A viewport is the rectangle between its edges, whichever way round.
TEST_F(VectorDrawingTest, AViewportGivenEitherWayRoundDrawsTheSame) {
  const std::string triangle = "0,0,100,100,1\n1,4,0,0,0\n0,0\n100,0\n50,100\n0,0\n";
  draw(triangle, {100, 300, 50, 250, 1});
  const std::set<Point> forward = drawn();
  EXPECT_GT(forward.size(), 200u);
  for (const DrawingViewport reversed :
       {DrawingViewport{300, 100, 50, 250, 1}, DrawingViewport{100, 300, 250, 50, 1},
        DrawingViewport{300, 100, 250, 50, 1}}) {
    screen.filled_box(0, 0, 639, 349, 0);
    draw(triangle, reversed);
    EXPECT_EQ(drawn(), forward) << reversed.left << " " << reversed.bottom;
  }
}

// A float stops counting at 2^24; the point after it must still be read
// and drawn, and the file not read past its end.
TEST_F(VectorDrawingTest, CountsPastTwoToTheTwentyFourHoldTheirValue) {
  constexpr std::int64_t kPoints = (1 << 24) + 1;
  {
    std::string text = "0,0,100,100,2\n1," + std::to_string(kPoints) + ",0,0,0\n";
    text.reserve(text.size() + 4 * kPoints + 32);
    for (std::int64_t i = 1; i < kPoints; ++i) text += "0,0\n";
    text += "99,99\n21,0,0,0,0\n";
    testing::write_file("LONG.DAT", text);
  }
  ShowVectorDrawing("LONG.DAT", 9, kUnitViewport);
  EXPECT_EQ(screen.pixel(99, 350 - 99), 14);
  EXPECT_EQ(screen.pixel(50, 350 - 50), 14);
}

// Lines and texts passed over cost no memory of their length; a number
// longer than any number is "Overflow" rather than memory.
TEST_F(VectorDrawingTest, LongLinesAndItemsAreReadInBoundedMemory) {
  const std::string long_text(64 << 20, 'x');
  testing::write_file("WIDE.DAT", "0,0,100,100,3\n20,0,0,0,0\n" + long_text + "\n*\n3,0,0,0,0\n" +
                                      long_text + "\n1,1,0,0,0\n50,50\n");
  const std::string report = testing::in_child(
      [] {},
      [] {
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        ShowVectorDrawing("WIDE.DAT", 9, kUnitViewport);
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const long grown_kib = after.ru_maxrss - before.ru_maxrss;
        if (platform::machine().graphics().pixel(50, 300) != 14) return std::string("not drawn");
        return grown_kib < 16 * 1024 ? std::string()
                                     : "grew by " + std::to_string(grown_kib) + " KiB";
      });
  EXPECT_EQ(report, "");
  testing::write_file("NUMBER.DAT", "0,0,100,100,1\n1,1,0,0,0\n" + std::string(5000, '1') + ",1\n");
  EXPECT_EQ(testing::fatal_error_of([] { ShowVectorDrawing("NUMBER.DAT", 9); }).code(),
            platform::ErrorCode::kOverflow);
}

// Opening a FIFO would wait for a writer for good.
TEST_F(VectorDrawingTest, AFileThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo("PIPE.DAT", 0600), 0);
  EXPECT_EQ(testing::fatal_error_of([] { ShowVectorDrawing("PIPE.DAT", 9); }).code(),
            platform::ErrorCode::kNotAFile);
}

}  // namespace
}  // namespace kalvent::toolkit
