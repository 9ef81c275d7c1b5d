/*
 * Checks the drawing viewer both from within and as a program. Within the process a headless
 * machine takes the place of screen and keyboard: keys are scripted beforehand, a wait for one
 * more throws ScriptExhausted, and the screen left behind is compared by its text cells or its
 * pixels. The program itself is run as a child process for its options, messages, statuses and
 * picture files. Tests that make files work in a temporary directory as the current one, so their
 * names are relative. The last group compares what stands in the folders before and after a
 * picture is written.
 */
#include "draw/draw_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "graphics_pixels.h"
#include "run_process.h"
#include "small_disk.h"
#include "standing_things.h"
#include "temp_dir.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/png/snapshot.h>

namespace kalvent::draw {
namespace {

namespace fs = std::filesystem;

const fs::path kDrawings = fs::path(KALVENT_SOURCE_DIR) / "examples" / "drawings";
const fs::path kReference = fs::path(KALVENT_FIXTURES_DIR) / "drawings" / "europe.png";
const std::string kEurope = (kDrawings / "europe.drw").string();

// The number of pixels in which two pictures differ, or -1 for other sizes.
long differing_pixels(const platform::RgbImage& a, const platform::RgbImage& b) {
  // The loop reads `b` at each index of `a`, so unequal sizes have to leave here. As -1 is not 0,
  // a check for 0 fails on them too.
  if (a.width != b.width || a.height != b.height) return -1;
  long differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
  return differing;
}

// The picture on a 4:3 monitor 480 rows high: row y shows the picture's row
// under the middle of y.
platform::RgbImage at_four_to_three(const platform::RgbImage& picture) {
  platform::RgbImage shown{picture.width, 480, {}};
  for (int y = 0; y < 480; ++y) {
    // For a picture 350 rows high, y = 1 gives 1.09 and y = 2 gives 1.82, so both show row 1; y =
    // 479 gives 349.6, the last row, so the index stays inside the picture.
    const int row = static_cast<int>((y + 0.5) * picture.height / 480);
    const auto start = picture.pixels.begin() + static_cast<long>(row) * picture.width;
    shown.pixels.insert(shown.pixels.end(), start, start + picture.width);
  }
  return shown;
}

// The directory is listed in no set order; as sets, two listings can be compared directly.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A drawing of one level line at height `height`, in a drawing 100 high.
std::string level_line(int height) {
  // The last line runs from 0,height to 100,height, so drawings made with different heights can be
  // told apart by their pictures.
  return "0,0,100,100,1\n1,2,0,0,0\n0," + std::to_string(height) + ",100," +
         std::to_string(height) + "\n";
}

TEST(DrawOptions, TakeOneDrawingOrFolderAndOptionalPictures) {
  struct Case {
    std::vector<const char*> arguments;
    bool valid;
    const char* drawing;
    const char* png;
    const char* png_pixels;
    bool help = false;
  };
  const Case cases[] = {
      {{"kalvent-draw", "MAP.DRW"}, true, "MAP.DRW", nullptr, nullptr},
      {{"kalvent-draw", "--png", "out.png", "MAP.DRW"}, true, "MAP.DRW", "out.png", nullptr},
      {{"kalvent-draw", "maps", "--png", "out.png"}, true, "maps", "out.png", nullptr},
      {{"kalvent-draw", "--png-pixels", "px.png", "MAP.DRW"}, true, "MAP.DRW", nullptr, "px.png"},
      {{"kalvent-draw", "--png", "a.png", "--png-pixels", "b.png", "M.DRW"},
       true,
       "M.DRW",
       "a.png",
       "b.png"},
      {{"kalvent-draw", "--help"}, true, "", nullptr, nullptr, true},
      {{"kalvent-draw"}, false, "", nullptr, nullptr},
      {{"kalvent-draw", "--png"}, false, "", nullptr, nullptr},
      {{"kalvent-draw", "M.DRW", "--png-pixels"}, false, "", nullptr, nullptr},
      {{"kalvent-draw", "A.DRW", "B.DRW"}, false, "", nullptr, nullptr},
      {{"kalvent-draw", "--size", "A.DRW"}, false, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto options = ParseOptions(c.arguments);
    ASSERT_EQ(options.has_value(), c.valid) << c.arguments.size() << " " << c.arguments.back();
    // A refused command line has no options to look into, and its other columns in the table are
    // not compared.
    if (!c.valid) continue;
    EXPECT_EQ(options->help, c.help);
    EXPECT_EQ(options->drawing, c.drawing);
    // A null pointer in the table stands for an option not given; a path must not be made from it.
    EXPECT_EQ(options->png, c.png ? std::optional<fs::path>(c.png) : std::nullopt);
    EXPECT_EQ(options->png_pixels,
              c.png_pixels ? std::optional<fs::path>(c.png_pixels) : std::nullopt);
  }
}

TEST(DrawOptions, HelpNamesEveryOption) {
  const auto result = testing::run_process({KALVENT_DRAW_BINARY, "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kUsage);
  // The comparison with kUsage would hold whatever that text said; this checks that it names the
  // options and both picture sizes.
  for (const char* option : {"--png OUT.png", "--png-pixels OUT.png", "640x480", "640x350"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

// Files only, hidden ones left out, each under the name DIR shows it by.
TEST(DrawFolder, ListsItsDrawingFilesInAnyCaseUnderTheirDosNames) {
  testing::ScopedTempDir dir;
  for (const char* name : {"b.drw", "A.DRW", "notes.txt", "c.drw.bak", "caf\xc3\xa9.drw",
                           ".hidden.drw", "a long name.drw"}) {
    testing::write_file(name, "0,0,1,1,0\n");
  }
  // The folder and the FIFO have fitting names, so only their type can keep them out of the list.
  fs::create_directory("d.drw");
  ASSERT_EQ(::mkfifo("f.drw", 0644), 0);
  // The order is compared as well. "a long name.drw" loses its blanks, is put in capitals and, too
  // long for eight characters, is cut to six with "~1" after them: ALONGN~1.DRW.
  const std::vector<Drawing> expected = {
      {"./A.DRW", "A.DRW"},
      {"./a long name.drw", "ALONGN~1.DRW"},
      {"./b.drw", "B.DRW"},
      {"./caf\xc3\xa9.drw", "CAF\x90.DRW"},  // CAFÉ.DRW: the page holds é
  };
  EXPECT_EQ(DrawingFiles("."), expected);
}

TEST(DrawFolder, TheMenuShowsTheNamesAsTheListingDoes) {
  testing::ScopedTempDir dir;
  for (const char* name : {"caf\xc3\xa9.drw", "world.drw"})
    testing::write_file(name, level_line(5));
  const platform::HeadlessMachine machine = platform::install_headless();
  // No key is scripted, so the menu is drawn and its first wait for a key throws, which leaves the
  // menu on the screen to be read.
  EXPECT_THROW(BrowseFolder("."), platform::ScriptExhausted);
  // The title on text row 4 and the items from row 6, at column 30.
  EXPECT_EQ(testing::cell_text(machine.graphics, 4, 30, 9), "Drawings ");
  // The name takes eight cells; the ninth must be blank, which shows that nothing follows it.
  EXPECT_EQ(testing::cell_text(machine.graphics, 6, 30, 9), "CAF\x90.DRW ");
  EXPECT_EQ(testing::cell_text(machine.graphics, 7, 30, 9), "WORLD.DRW");
}

// Twenty-eight drawings: the menu shows nineteen a page, says which page,
// and PgDn reaches the rest.
TEST(DrawFolder, EveryDrawingOfALargeFolderIsReachedByPages) {
  testing::ScopedTempDir dir;
  for (int i = 1; i <= 28; ++i) {
    // The added 0 makes the order of names that of the numbers: without it d10 would come before
    // d2.
    testing::write_file((i < 10 ? "d0" : "d") + std::to_string(i) + ".drw", level_line(i));
  }
  const platform::HeadlessMachine machine = platform::install_headless();
  const auto& screen = machine.graphics;
  // Both page titles have this length, so one width serves for either.
  const int width = static_cast<int>(std::string("Drawings page 2 of 2").size());
  EXPECT_THROW(BrowseFolder("."), platform::ScriptExhausted);
  EXPECT_EQ(testing::cell_text(screen, 4, 30, width), "Drawings page 1 of 2");
  // Nineteen items from row 6 end on row 24.
  EXPECT_EQ(testing::cell_text(screen, 24, 30, 7), "D19.DRW");

  // The browse before ended with its script used up, so each new browse gets its keys first.
  machine.keys.press(platform::kKeyPgDn);
  EXPECT_THROW(BrowseFolder("."), platform::ScriptExhausted);
  EXPECT_EQ(testing::cell_text(screen, 4, 30, width), "Drawings page 2 of 2");
  EXPECT_EQ(testing::cell_text(screen, 6, 30, 7), "D20.DRW");
  // Page 2 holds the other 28 - 19 = 9 drawings, on rows 6 to 14.
  EXPECT_EQ(testing::cell_text(screen, 14, 30, 7), "D28.DRW");

  // The last one chosen is the one shown.
  machine.keys.press(platform::kKeyPgDn).press(platform::kKeyEnd).press(platform::kKeyEnter);
  // Enter opens the drawing, and its wait for a key ends the script while it is still on the
  // screen.
  EXPECT_THROW(BrowseFolder("."), platform::ScriptExhausted);
  // A copy of the pixels is taken before the next line installs another machine. The drawing made
  // directly is then read through platform::machine(), as `screen` belongs to the earlier one.
  const platform::RgbImage chosen = platform::screen_rgb(screen);
  platform::install_headless();
  DrawFile("d28.drw");
  // The line lies at a different height in each file, so an equal picture means that d28.drw was
  // opened and not a neighbour.
  EXPECT_EQ(differing_pixels(chosen, platform::screen_rgb(platform::machine().graphics())), 0);
}

TEST(ConvertedMap, DrawsPixelForPixelAsTheReferenceImage) {
  platform::install_headless();
  // DrawFile draws and returns without waiting for a key, so nothing is scripted here and no
  // exception is expected.
  DrawFile(kDrawings / "europe.drw");
  const platform::RgbImage drawn = platform::screen_rgb(platform::machine().graphics());
  EXPECT_EQ(differing_pixels(drawn, platform::read_png_rgb(kReference)), 0);
}

TEST(DrawFolder, TheMenuShowsTheChosenDrawing) {
  const platform::HeadlessMachine machine = platform::install_headless();
  // Down to the second of britain, europe and world; the script ends while
  // the drawing waits for its key.
  machine.keys.press(platform::kKeyDown).press(platform::kKeyEnter);
  EXPECT_THROW(BrowseFolder(kDrawings), platform::ScriptExhausted);
  EXPECT_EQ(
      differing_pixels(platform::screen_rgb(machine.graphics), platform::read_png_rgb(kReference)),
      0);
}

TEST(DrawFolder, EscInTheMenuEndsAndEscInADrawingGoesBackToIt) {
  const platform::HeadlessMachine machine = platform::install_headless();
  // '3' and Enter open a drawing, the first Esc leaves it for the menu, and the second leaves the
  // menu.
  machine.keys.press('3')
      .press(platform::kKeyEnter)
      .press(platform::kKeyEsc)
      .press(platform::kKeyEsc);
  // A return without ScriptExhausted means the four keys were enough, and the check after it that
  // none was left over: had the first Esc ended the whole browse, one would remain.
  BrowseFolder(kDrawings);
  EXPECT_TRUE(machine.keys.exhausted());
}

// --png gives the picture as the 4:3 monitor showed it, --png-pixels the
// graphics screen's own pixels.
TEST(ConvertedMap, ThePngOptionsWriteTheMonitorsPictureAndTheScreensPixels) {
  testing::ScopedTempDir dir;
  const auto result = testing::run_process({KALVENT_DRAW_BINARY, "--png", "map.png", "--png-pixels",
                                            "pixels.png", (kDrawings / "europe.drw").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const platform::RgbImage reference = platform::read_png_rgb(kReference);
  const platform::RgbImage shown = platform::read_png_rgb("map.png");
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 480);
  // The reference holds the screen's own pixels, so it is stretched by the test's helper before it
  // is compared with the monitor's picture.
  EXPECT_EQ(differing_pixels(shown, at_four_to_three(reference)), 0);
  EXPECT_EQ(differing_pixels(platform::read_png_rgb("pixels.png"), reference), 0);
}

TEST(ConvertedMap, AMissingDrawingIsReportedAsAFatalError) {
  testing::ScopedTempDir dir;
  const auto result = testing::run_process({KALVENT_DRAW_BINARY, "--png", "map.png", "NONE.DRW"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent-draw: File not found: 'NONE.DRW'\n");
  // A drawing that cannot be read must not leave a picture behind, not even an empty one.
  EXPECT_FALSE(fs::exists("map.png"));
}

// A FIFO would hold the open until a writer came; `timeout` only bounds a
// failure of this test.
TEST(ConvertedMap, AFifoIsRefusedAtOnce) {
  testing::ScopedTempDir dir;
  ASSERT_EQ(::mkfifo("f.drw", 0644), 0);
  const auto result = testing::run_process(
      {"/usr/bin/timeout", "20", KALVENT_DRAW_BINARY, "--png", "x.png", "f.drw"});
  // Had the program waited until `timeout` stopped it, the status would be 124.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent-draw: Not a regular file: 'f.drw'\n");
  EXPECT_FALSE(fs::exists("x.png"));
}

// No window system, or one named that is not there: the viewer says so and
// ends instead of waiting for keys that never come.
TEST(DrawWithoutDisplay, EndsAtOnceSayingSo) {
  // Words for env: "-u" takes a variable away, NAME=value sets one. The first case names no
  // display at all, the second an X display that should not be there.
  const std::vector<std::vector<std::string>> environments = {
      {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"},
      {"-u", "WAYLAND_DISPLAY", "DISPLAY=:64999"},
  };
  for (const auto& environment : environments) {
    // One drawing and a folder with its menu are both tried, since each would wait for keys.
    for (const std::string& shown : {kEurope, kDrawings.string()}) {
      // SDL_VIDEODRIVER goes too: a driver named there, such as SDL's dummy one, could start
      // without any display and the expected error would not come.
      std::vector<std::string> command = {"/usr/bin/timeout", "20", "/usr/bin/env", "-u",
                                          "SDL_VIDEODRIVER"};
      // env wants its options first, then the settings, then the command, so LSAN_OPTIONS may only
      // follow these words and the program comes last.
      command.insert(command.end(), environment.begin(), environment.end());
      // Under the sanitizers: libdbus, which SDL's video opens on its way to
      // the missing display, keeps memory to the end of the process.
      command.push_back("LSAN_OPTIONS=suppressions=" KALVENT_SOURCE_DIR
                        "/tests/support/sanitizer/window_leaks.supp:print_suppressions=0");
      command.insert(command.end(), {KALVENT_DRAW_BINARY, shown});
      const auto result = testing::run_process(command);
      EXPECT_EQ(result.status, 2) << environment.back() << " " << shown;
      EXPECT_EQ(result.err,
                "kalvent-draw: No display: set DISPLAY, or write a picture with --png\n")
          << environment.back() << " " << shown;
    }
  }
}

// --- Writing the picture: whole or not at all ---

// What stands under a name, devices included (whose bytes are not read).
std::string standing(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the name itself, so a link to a device is left to record_of as a link.
  // With the error code given, a name that does not exist is no exception here.
  if (fs::is_character_file(fs::symlink_status(path, error))) return "device";
  return testing::record_of(path);
}

struct PngCase {
  const char* name;
  const char* target;
  // Makes what stands under the target; false when the case cannot be set up here.
  std::function<bool(const testing::SmallDisk& full)> prepare;
  testing::ProcessOptions options;
  std::string report;        // standard error; "" for a picture written
  // Differs from `target` when that is a link: the picture then lands in the file the link leads
  // to.
  const char* picture = "";  // where the picture lands when written
};

// GoogleTest finds this by its name and prints the case's name in its messages in place of the
// struct's bytes.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

class PngWrite : public ::testing::TestWithParam<PngCase> {
 protected:
  testing::ScopedTempDir dir_;
};

TEST_P(PngWrite, ReplacesThePictureWholeOrLeavesEveryNameAsItWas) {
  const PngCase& c = GetParam();
  // A small disk of its own under "full", 64 KiB large, which fill_disk can fill. As a local it
  // goes before dir_, the directory it lies in.
  testing::SmallDisk full(dir_.path() / "full", 64 * 1024);
  ::chmod(".", 0777);
  if (!c.prepare(full)) GTEST_SKIP() << "needs root here";
  // The state is taken after prepare and before the run, so what the case itself set up does not
  // count as a change.
  const std::string before = standing(c.target);
  const std::set<std::string> names = names_in(".");
  const std::set<std::string> full_names = names_in("full");

  const auto result =
      testing::run_process({KALVENT_DRAW_BINARY, "--png", c.target, kEurope}, c.options);
  // This status means that the change to another user failed before the program ran, so it must
  // not be taken for the program's own answer.
  ASSERT_NE(result.status, 125) << "could not drop root";
  EXPECT_EQ(result.err, c.report);
  EXPECT_EQ(result.status, c.report.empty() ? 0 : 2);
  // No staging file is left anywhere, and no name comes or goes but a new picture's.
  std::set<std::string> expected = names;
  // In a set, a target that already stood there adds nothing; only the new file's case gains a
  // name.
  if (c.report.empty()) expected.insert(c.target);
  EXPECT_EQ(names_in("."), expected);
  // The full disk is listed by itself, as names_in does not go into subfolders; a half-written
  // staging file would show up here.
  EXPECT_EQ(names_in("full"), full_names);
  if (c.report.empty()) {
    // Read from `picture`, not from `target`: had the link been replaced by a new file, the file
    // it leads to would still hold its old bytes and this would not find the picture.
    const platform::RgbImage written = platform::read_png_rgb(c.picture);
    EXPECT_EQ(written.width, 640);
    EXPECT_EQ(written.height, 480);
  } else {
    // After a failure the target must still be what it was, an old picture included.
    EXPECT_EQ(standing(c.target), before);
  }
}

bool make(testing::Thing thing, const char* name) {
  testing::make_thing(thing, name);
  // Gives true so that a lambda can return the call as its answer for `prepare`.
  return true;
}

// A file of the user's own, and the folder "full" filled up to its last page.
bool fill_disk(const testing::SmallDisk& disk) {
  // Without the mount "full" would be an ordinary folder that does not fill up; false makes the
  // test skip the case.
  if (!disk.mounted()) return false;
  // The old picture goes first, while there is room. The filler then asks for as much as the whole
  // disk holds, which leaves no page for a new picture.
  testing::write_file(disk.path() / "OLD.png", "the old picture");
  testing::write_file(disk.path() / "filler", std::string(64 * 1024, 'x'));
  return true;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PngWrite,
    ::testing::Values(
        PngCase{"new_file",
                "OUT.png",
                [](const testing::SmallDisk&) { return true; },
                {},
                "",
                "OUT.png"},
        PngCase{"over_a_users_file",
                "OUT.png",
                [](const testing::SmallDisk&) { return make(testing::Thing::kFile, "OUT.png"); },
                {},
                "",
                "OUT.png"},
        PngCase{
            "through_a_link_to_a_file",
            "OUT.png",
            [](const testing::SmallDisk&) { return make(testing::Thing::kLinkToFile, "OUT.png"); },
            {},
            "",
            "elsewhere/precious.txt"},
        PngCase{"link_to_a_device",
                "OUT.png",
                [](const testing::SmallDisk&) {
                  // Writing to /dev/full fails as on a full disk. The expected report names the
                  // kind of file instead, so the target has to be refused before anything is
                  // written to it.
                  fs::create_symlink("/dev/full", "OUT.png");
                  return true;
                },
                {},
                "kalvent-draw: Not a regular file: 'OUT.png'\n"},
        PngCase{"device",
                "OUT.png",
                [](const testing::SmallDisk&) {
                  // 1:7 is the number of /dev/full on Linux, here under the target's own name with
                  // no link between. mknod needs root for a device; when it fails, the case is
                  // skipped.
                  return ::mknod("OUT.png", S_IFCHR | 0666, makedev(1, 7)) == 0;
                },
                {},
                "kalvent-draw: Not a regular file: 'OUT.png'\n"},
        PngCase{"link_to_nothing",
                "OUT.png",
                [](const testing::SmallDisk&) {
                  // Opening such a link to create a file would make the missing file it leads to,
                  // so it has to be recognised beforehand.
                  return make(testing::Thing::kDanglingLink, "OUT.png");
                },
                {},
                "kalvent-draw: Link to a missing file: 'OUT.png'\n"},
        PngCase{"fifo",
                "OUT.png",
                [](const testing::SmallDisk&) { return make(testing::Thing::kFifo, "OUT.png"); },
                {},
                "kalvent-draw: Not a regular file: 'OUT.png'\n"},
        PngCase{
            "directory",
            "OUT.png",
            [](const testing::SmallDisk&) { return make(testing::Thing::kDirectory, "OUT.png"); },
            {},
            "kalvent-draw: Is a directory: 'OUT.png'\n"},
        PngCase{"file_that_may_not_be_written",
                "OUT.png",
                [](const testing::SmallDisk&) {
                  make(testing::Thing::kFile, "OUT.png");
                  // The test opens the folder to everybody, so only the file's own mode 0444
                  // stands in the way: a program that just put a new file under the name would
                  // succeed, and the case would fail. Root passes over such modes, hence
                  // as_nobody.
                  return ::chmod("OUT.png", 0444) == 0;
                },
                {.as_nobody = true},
                "kalvent-draw: Permission denied: 'OUT.png'\n"},
        PngCase{"past_the_file_size_limit",
                "OUT.png",
                [](const testing::SmallDisk&) { return make(testing::Thing::kFile, "OUT.png"); },
                {.file_size_limit = 2000},
                "kalvent-draw: Disk full: 'OUT.png'\n"},
        PngCase{"on_a_full_disk",
                "full/OLD.png",
                fill_disk,
                {},
                "kalvent-draw: Disk full: 'full/OLD.png'\n"},
        PngCase{"in_a_missing_folder",
                "none/OUT.png",
                [](const testing::SmallDisk&) { return true; },
                {},
                "kalvent-draw: Path not found: 'none/OUT.png'\n"}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

TEST(ConvertedMap, TheConverterMakesTheStoredMapFromDebiansCoastlines) {
  // The coastlines come from a Debian package that need not be installed; without them there is
  // nothing to convert.
  if (!fs::exists("/usr/share/gmt-gshhg/binned_GSHHS_l.nc")) GTEST_SKIP() << "no gmt-gshhg-low";
  testing::ScopedTempDir dir;
  // The region is joined to its option by "=" because its value begins with "-" and could be taken
  // for an option itself.
  const auto result = testing::run_process(
      {(fs::path(KALVENT_SOURCE_DIR) / "scripts" / "gshhg_to_drawing.py").string(), "--resolution",
       "l", "--region=-12/35/34/62", "--step", "0.1", "EUROPE.DRW"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Compared byte for byte: when the script or the coastlines change the result, the stored map
  // has to be made again with these same options, and the reference picture checked against it.
  EXPECT_EQ(testing::read_file("EUROPE.DRW"), testing::read_file(kDrawings / "europe.drw"));
}

}  // namespace
}  // namespace kalvent::draw
