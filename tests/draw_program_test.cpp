/*
 * Checks the drawing viewer from its command line and folder listing up to finished pictures. Most
 * picture tests end in the same comparison: a screen or PNG is counted against one stored
 * reference image, and only a count of 0 passes. The in-process tests install a headless machine
 * first, then draw or browse, then read that machine's screen or key script. The others start the
 * built program or the converter script as a child process and judge its exit status and the files
 * it leaves.
 */
#include "examples/kalvent-draw/draw_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/png/snapshot.h"
#include "run_process.h"
#include "temp_dir.h"

namespace kalvent::draw {
namespace {

namespace fs = std::filesystem;

const fs::path kDrawings = fs::path(KALVENT_SOURCE_DIR) / "examples" / "drawings";
const fs::path kReference = fs::path(KALVENT_FIXTURES_DIR) / "drawings" / "europe.png";

// The number of pixels in which two pictures differ, or -1 for other sizes.
long differing_pixels(const platform::RgbImage& a, const platform::RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long differing = 0;
  // Each comparison adds 0 or 1. The loop is bounded by a's pixels alone, so the size check above
  // has to come first; its -1 also fails a test that expects 0.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
  return differing;
}

TEST(DrawOptions, TakeOneDrawingOrFolderAndAnOptionalPng) {
  struct Case {
    std::vector<const char*> arguments;
    bool valid;
    const char* drawing;
    const char* png;
  };
  const Case cases[] = {
      {{"kalvent-draw", "MAP.DRW"}, true, "MAP.DRW", nullptr},
      {{"kalvent-draw", "--png", "out.png", "MAP.DRW"}, true, "MAP.DRW", "out.png"},
      {{"kalvent-draw", "maps", "--png", "out.png"}, true, "maps", "out.png"},
      {{"kalvent-draw"}, false, "", nullptr},
      {{"kalvent-draw", "--png"}, false, "", nullptr},
      {{"kalvent-draw", "A.DRW", "B.DRW"}, false, "", nullptr},
      {{"kalvent-draw", "--size", "A.DRW"}, false, "", nullptr},
  };
  for (const Case& c : cases) {
    const auto options = ParseOptions(c.arguments);
    // Stops the test on a mismatch, since the lines below dereference the options. Rejected rows
    // leave at the continue, so their empty drawing name is never compared.
    ASSERT_EQ(options.has_value(), c.valid) << c.arguments.size();
    if (!c.valid) continue;
    EXPECT_EQ(options->drawing, c.drawing);
    EXPECT_EQ(options->png.has_value(), c.png != nullptr);
    if (c.png != nullptr) {
      EXPECT_EQ(*options->png, c.png);
    }
  }
}

TEST(DrawFolder, ListsItsDrawingFilesInAnyCaseSorted) {
  testing::ScopedTempDir dir;
  for (const char* name : {"b.drw", "A.DRW", "notes.txt", "c.drw.bak"}) {
    testing::write_file(name, "0,0,1,1,0\n");
  }
  // A folder whose name ends like a drawing must stay out of the list, as must c.drw.bak, where
  // .drw is not the last extension.
  fs::create_directory("d.drw");
  EXPECT_EQ(DrawingFiles("."), (std::vector<fs::path>{"./A.DRW", "./b.drw"}));
}

TEST(ConvertedMap, DrawsPixelForPixelAsTheReferenceImage) {
  platform::install_headless();
  DrawFile(kDrawings / "europe.drw");
  const platform::RgbImage drawn = platform::screen_rgb(platform::machine().graphics());
  EXPECT_EQ(differing_pixels(drawn, platform::read_png_rgb(kReference)), 0);
}

TEST(DrawFolder, TheMenuShowsTheChosenDrawing) {
  const platform::HeadlessMachine machine = platform::install_headless();
  // Down to the second of britain, europe and world; the script ends while
  // the drawing waits for its key.
  machine.keys.press(platform::kKeyDown).press(platform::kKeyEnter);
  // The exception leaves the drawing on the screen, so it can still be compared afterwards.
  EXPECT_THROW(BrowseFolder(kDrawings), platform::ScriptExhausted);
  EXPECT_EQ(
      differing_pixels(platform::screen_rgb(machine.graphics), platform::read_png_rgb(kReference)),
      0);
}

TEST(DrawFolder, EscInTheMenuEndsAndEscInADrawingGoesBackToIt) {
  const platform::HeadlessMachine machine = platform::install_headless();
  machine.keys.press('3')
      .press(platform::kKeyEnter)
      .press(platform::kKeyEsc)
      .press(platform::kKeyEsc);
  // Has to return by itself: the first Esc leaves the drawing, the second the menu.
  BrowseFolder(kDrawings);
  // Unused keys would mean that browsing ended too early, for example at the first Esc.
  EXPECT_TRUE(machine.keys.exhausted());
}

TEST(ConvertedMap, ThePngOptionWritesTheReferenceImage) {
  testing::ScopedTempDir dir;
  const auto result = testing::run_process(
      {KALVENT_DRAW_BINARY, "--png", "map.png", (kDrawings / "europe.drw").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(differing_pixels(platform::read_png_rgb("map.png"), platform::read_png_rgb(kReference)),
            0);
}

TEST(ConvertedMap, AMissingDrawingIsReportedAsAFatalError) {
  testing::ScopedTempDir dir;
  const auto result = testing::run_process({KALVENT_DRAW_BINARY, "--png", "map.png", "NONE.DRW"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: File not found: 'NONE.DRW'\n");
  // A failed run must not leave a picture behind, not even an empty one.
  EXPECT_FALSE(fs::exists("map.png"));
}

TEST(ConvertedMap, TheConverterMakesTheStoredMapFromDebiansCoastlines) {
  if (!fs::exists("/usr/share/gmt-gshhg/binned_GSHHS_l.nc")) GTEST_SKIP() << "no gmt-gshhg-low";
  testing::ScopedTempDir dir;
  // The result is compared byte for byte, so the resolution, region and step must stay those that
  // give the stored europe.drw. The region is joined with = because its value starts with a minus
  // sign.
  const auto result = testing::run_process(
      {(fs::path(KALVENT_SOURCE_DIR) / "scripts" / "gshhg_to_drawing.py").string(), "--resolution",
       "l", "--region=-12/35/34/62", "--step", "0.1", "EUROPE.DRW"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(testing::read_file("EUROPE.DRW"), testing::read_file(kDrawings / "europe.drw"));
}

}  // namespace
}  // namespace kalvent::draw
