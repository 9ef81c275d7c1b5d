/*
 * Checks saving, loading and cutting out parts of screen memory against bytes worked out
 * beforehand. The image tests fill the headless screen, run SaveScreen, RestoreScreen or
 * RunCommandKeepingScreen, then compare the file or the memory with what went in. They name their
 * files relative to the test's own folder, so a loop over cases may first have to clear away what
 * the last case left. The region tests fill the screen with cells that encode their own position,
 * which lets CaptureRegion and PasteRegion be checked cell by cell. Where a call must be refused,
 * the tests look at the error and also at what must have stayed as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "in_child.h"
#include "standing_things.h"
#include "temp_dir.h"
#include <kalvent/platform/display.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/screen_images.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;
using platform::kScreenMemoryBytes;
using testing::fatal_error_of;
using testing::read_file;
using testing::write_file;

using Memory = std::vector<std::uint8_t>;
using namespace std::string_literals;

// Every byte of screen memory different from its neighbours, `seed` apart
// from another fill.
Memory pattern(int seed) {
  Memory bytes(kScreenMemoryBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The i / 256 term keeps the fill from repeating every 256 bytes: with seed 1, byte 0 is 1 but
    // byte 256 is 2. A block loaded 256 bytes out of place therefore shows up.
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256 + static_cast<std::size_t>(seed)) & 0xFF);
  }
  return bytes;
}

// The seven bytes in front of every image built here. The length goes low byte first, so 4000
// (0x0FA0) ends the header with A0 0F. The braced list keeps the zero bytes, at which a plain C
// string would end.
std::string header(std::uint16_t length) {
  return std::string{'\xFD',
                     '\x00',
                     '\xB8',
                     '\x00',
                     '\x00',
                     static_cast<char>(length & 0xFF),
                     static_cast<char>(length >> 8)};
}

// "" when the two agree, else where they differ first (memory is too long to print).
std::string difference(const Memory& got, const Memory& expected) {
  // Must come first, as the loop below indexes both vectors by the size of the first.
  if (got.size() != expected.size()) return "sizes " + std::to_string(got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != expected[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
             std::to_string(expected[i]);
    }
  }
  return {};
}

// The count must not exceed the size of the memory, since the end iterator is computed from it
// unchecked.
std::string bytes_of(const Memory& memory, std::size_t count) {
  return std::string(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(count));
}

// Each test gets a fresh folder and a fresh headless machine. The folder is declared first, so it
// is set up before the machine and outlives it.
class ScreenImage : public ::testing::Test {
 protected:
  ScreenImage() : machine_(platform::install_headless()) {}

  void fill(const Memory& bytes) {
    // Copies as many bytes as it is given, so callers must pass no more than the screen memory
    // holds; pattern() gives exactly that many. The bytes go in behind the screen's back, hence
    // the memory_written() call after them.
    std::copy(bytes.begin(), bytes.end(), machine_.screen.memory().begin());
    machine_.screen.memory_written();
  }
  // Gives a copy, not a view, so that a state taken before a call can be compared with the state
  // after it.
  Memory memory() const {
    const auto bytes = machine_.screen.memory();
    return Memory(bytes.begin(), bytes.end());
  }

  testing::ScopedTempDir directory_;
  platform::HeadlessMachine machine_;
};

TEST_F(ScreenImage, SaveThenRestoreGivesTheWholeMemoryBack) {
  const Memory saved = pattern(1);
  fill(saved);
  machine_.screen.locate(7, 9);
  SaveScreen();
  // Another seed makes every byte differ from the saved one, so a restore that loaded nothing or
  // stopped early would be seen.
  fill(pattern(2));
  RestoreScreen();
  EXPECT_EQ(difference(memory(), saved), "");
  // The cursor is not part of an image.
  EXPECT_EQ(machine_.screen.row(), 7);
  EXPECT_EQ(machine_.screen.column(), 9);
  EXPECT_TRUE(fs::exists("TMP.$$$")) << "the image stays on disk";
}

// Records what the screen routines ask of the display.
class RecordingDisplay : public platform::Display {
 public:
  // Keeps a reference, not a copy: the vector must outlive the display, and the test reads the
  // events from its own variable.
  explicit RecordingDisplay(std::vector<std::string>& events) : events_(events) {}
  void refresh() override { events_.push_back("refresh"); }
  // Left out of the record, so a call to it does not disturb the expected list of events.
  void restore() override {}
  void suspend() override { events_.push_back("suspend"); }
  void resume() override { events_.push_back("resume"); }

 private:
  std::vector<std::string>& events_;
};

TEST_F(ScreenImage, FilesHoldTheHeaderAndTheirLengthOfMemory) {
  struct Case {
    const char* file;
    std::function<void()> save;
    std::string first_bytes;
    std::size_t memory_bytes;
  };
  // The s suffix keeps the zero bytes inside the expected headers. The last two bytes are the
  // length, low byte first: 00 10 is 0x1000 or 4096, A0 0F is 0x0FA0 or 4000, which is 80 columns
  // by 25 rows at two bytes a cell.
  const std::vector<Case> cases = {
      {"TMP.$$$", [] { SaveScreen(); }, "\xFD\x00\xB8\x00\x00\x00\x10"s, 4096},
      {"scr.img", [] { RunCommandKeepingScreen("true"); }, "\xFD\x00\xB8\x00\x00\xA0\x0F"s, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Memory screen = pattern(3);
    fill(screen);
    c.save();
    const std::string image = read_file(c.file);
    // An assertion that stops the test, because substr(7) below throws on an image shorter than
    // its header.
    ASSERT_EQ(image.size(), 7 + c.memory_bytes);
    EXPECT_EQ(image.substr(0, 7), c.first_bytes);
    EXPECT_EQ(image.substr(7), bytes_of(screen, c.memory_bytes));
  }
}

TEST_F(ScreenImage, LoadingPutsTheLengthFieldsBytesAtTheStartAndNoMore) {
  struct Case {
    const char* what;
    std::string image;
    std::size_t loaded;
  };
  const Memory file_bytes = pattern(5);
  // The length is cut down to the memory's size before the file is judged too short: the FFFF case
  // has only 4696 bytes after its header, far fewer than 65535, and still loads 4096. In the mark
  // case the length bytes 0A 00 ask for the ten digits.
  const std::vector<Case> cases = {
      {"length 4000", header(4000) + bytes_of(file_bytes, 4000), 4000},
      {"length 4096", header(4096) + bytes_of(file_bytes, 4096), 4096},
      {"length 0", header(0), 0},
      // Only the length field is looked at.
      {"any mark, segment and offset", "\0\0\0\0\0\x0A\0"s + "0123456789", 10},
      // More than the memory holds: what fits.
      {"length FFFF", header(0xFFFF) + bytes_of(file_bytes, 4096) + std::string(600, 'x'), 4096},
      {"bytes after the length", header(4) + "abcdefgh", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seed 6 against seed 5 in the file makes each byte differ by one, so a single byte loaded
    // past the length would be noticed.
    const Memory before = pattern(6);
    fill(before);
    write_file("TMP.$$$", c.image);
    RestoreScreen();
    Memory expected = before;
    // Skips the seven header bytes and lays the loaded part over the old memory; everything after
    // it must still be the old fill.
    std::copy_n(c.image.begin() + 7, c.loaded, expected.begin());
    EXPECT_EQ(difference(memory(), expected), "");
  }
}

TEST_F(ScreenImage, AShortOrMissingImageIsFatalAndLoadsNothing) {
  struct Case {
    const char* what;
    std::optional<std::string> image;
    ErrorCode error;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, ErrorCode::kFileNotFound},
      {"empty", std::string(), ErrorCode::kInputPastEnd},
      {"half a header", "\xFD\x00\xB8"s, ErrorCode::kInputPastEnd},
      {"one byte short", header(4000) + std::string(3999, 'x'), ErrorCode::kInputPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the image of the case before; removing a name that does not exist is no error. The
    // missing case then writes nothing in its place.
    fs::remove("TMP.$$$");
    if (c.image) write_file("TMP.$$$", *c.image);
    const Memory before = pattern(7);
    fill(before);
    const platform::FatalError error = fatal_error_of([] { RestoreScreen(); });
    EXPECT_EQ(error.code(), c.error);
    EXPECT_EQ(error.file_name(), "TMP.$$$");
    // In the last case 3999 good bytes lie in the file, so the loader has to know that all 4000
    // are there before it touches the memory.
    EXPECT_EQ(difference(memory(), before), "");
  }
}

TEST_F(ScreenImage, AnImageIsFoundWithoutRegardToCaseAndReplacedThere) {
  write_file("tmp.$$$", header(3) + "abc");
  fill(pattern(8));
  RestoreScreen();
  EXPECT_EQ(bytes_of(memory(), 3), "abc");

  SaveScreen();
  // 7 header bytes and 4096 of memory: the three-byte image was replaced under its own lower-case
  // name.
  EXPECT_EQ(read_file("tmp.$$$").size(), 4103u);
  EXPECT_FALSE(fs::exists("TMP.$$$")) << "a second image beside the first";
}

// The images stay on disk, so an image under the name is the last one: it
// is replaced (below). Nothing else is written through, emptied or removed.
TEST_F(ScreenImage, OnlyARegularFileUnderAnImageNameIsReplaced) {
  struct Routine {
    const char* file;
    std::function<void()> run;
    bool loads;
  };
  const std::vector<Routine> routines = {
      {"TMP.$$$", [] { SaveScreen(); }, false},
      {"TMP.$$$", [] { RestoreScreen(); }, true},
      {"scr.img", [] { RunCommandKeepingScreen("true"); }, false},
  };
  // Every routine meets every kind of thing under its file name. Each must be refused, and the
  // record taken before the call must match the one taken after it.
  for (const Routine& routine : routines) {
    for (const testing::Thing thing : testing::kEveryThing) {
      // An empty file holds nothing to lose: a save replaces it, below.
      if (thing == testing::Thing::kEmptyFile && !routine.loads) continue;
      SCOPED_TRACE(std::string(routine.file) + (routine.loads ? " loaded" : " saved") + " as " +
                   testing::thing_name(thing));
      fs::remove_all(routine.file);
      fs::remove_all("elsewhere");
      testing::make_thing(thing, routine.file);
      const std::string before = testing::record_of(routine.file);
      // A link to a file stands for the file.
      const bool regular = thing == testing::Thing::kFile || thing == testing::Thing::kEmptyFile ||
                           thing == testing::Thing::kLinkToFile;
      const platform::FatalError error = fatal_error_of(routine.run);
      // A regular file that is not an image is too short to load, and is
      // the user's own: it is never replaced.
      ErrorCode expected = ErrorCode::kWorkFileNameInUse;
      // A load may open any regular file, so it fails only when the bytes run out. A save meets
      // the same file and refuses it by its contents, with kWorkFileNameInUse. Things that are not
      // regular files give that code both ways, except a dangling link on a load, where there is
      // no file to find.
      if (routine.loads && regular) expected = ErrorCode::kInputPastEnd;
      if (routine.loads && thing == testing::Thing::kDanglingLink) {
        expected = ErrorCode::kFileNotFound;
      }
      EXPECT_EQ(error.code(), expected);
      EXPECT_EQ(error.file_name(), routine.file);
      EXPECT_EQ(testing::record_of(routine.file), before);
    }
  }
}

// An image reached through a link (kept in another folder, say) is read
// through it and replaced where it lies; the link stays.
TEST_F(ScreenImage, AnImageBehindALinkIsReadAndReplacedThroughIt) {
  fs::create_directory("images");
  write_file("images/last.img", header(3) + "abc");
  // The target is relative, so it is looked up from the folder the link stands in.
  fs::create_symlink("images/last.img", "TMP.$$$");
  fill(pattern(8));
  RestoreScreen();
  EXPECT_EQ(bytes_of(memory(), 3), "abc");

  const Memory saved = pattern(5);
  fill(saved);
  SaveScreen();
  EXPECT_TRUE(fs::is_symlink("TMP.$$$"));
  EXPECT_EQ(fs::read_symlink("TMP.$$$"), "images/last.img");
  EXPECT_EQ(read_file("images/last.img").size(), 4103u);
  // Wipes the saved pattern from the screen, so the restore below can only pass by reading the new
  // image through the link.
  fill(pattern(8));
  RestoreScreen();
  EXPECT_EQ(difference(memory(), saved), "");
  // Nothing staged was left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator("images"), fs::directory_iterator()), 1);
}

// What an earlier save left is replaced by the next, in the name's own
// case, however that save ended: a whole image, an empty file or a part of
// one (as saves that deleted the old image first left them when killed),
// with or without a hidden staging file beside it, which goes too.
TEST_F(ScreenImage, WhatAnEarlierSaveLeftIsReplaced) {
  struct Leftover {
    const char* what;
    std::string bytes;
    bool staging_beside = false;
  };
  // The cut image is 4096 bytes in all: its header promises 4096 bytes of memory, but only 4089
  // follow the seven header bytes. Unlike a user's own file, each of these must be recognised as a
  // leftover and replaced without an error.
  const std::vector<Leftover> leftovers = {
      {"an old image", header(3) + "old"},
      {"an empty file", ""},
      {"a cut image", (header(4096) + bytes_of(pattern(11), 4096)).substr(0, 4096)},
      {"an image and a staging file", header(3) + "old", true},
  };
  const struct Routine {
    const char* file;
    const char* other_case;
    std::function<void()> save;
    std::size_t size;
  } routines[] = {
      {"TMP.$$$", "tmp.$$$", [] { SaveScreen(); }, 4103},
      {"scr.img", "SCR.IMG", [] { RunCommandKeepingScreen("true"); }, 4007},
  };
  for (const Routine& routine : routines) {
    for (const char* name : {routine.file, routine.other_case}) {
      for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(std::string(name) + " holding " + leftover.what);
        // Empties the folder, hidden names included, because the count at the end of each case
        // expects a single entry.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        write_file(name, leftover.bytes);
        if (leftover.staging_beside) write_file(".kalvent-a1B2c3", header(3) + "new");
        const Memory screen = pattern(12);
        fill(screen);
        routine.save();
        // Read under the name the leftover had, so a save that wrote to the other case instead
        // would be caught here.
        const std::string image = read_file(name);
        EXPECT_EQ(image.size(), routine.size);
        EXPECT_EQ(image.substr(7), bytes_of(screen, routine.size - 7));
        // A staging file that no live save holds is removed.
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
            << "a second image beside the first";
      }
    }
  }
}

TEST_F(ScreenImage, AReadOnlyImageFileIsNotReplaced) {
  // The count of 10 is given because the header holds zero bytes, at which the string would
  // otherwise end: seven bytes of header with length 3, then "old".
  write_file("TMP.$$$", std::string("\xFD\x00\xB8\x00\x00\x03\x00old", 10));
  fs::permissions("TMP.$$$",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The save runs in a child that gives up its privileges first, since root may write regardless
  // of the permission bits. The child answers with a text, and an empty one means all went well.
  const std::string report =
      testing::in_child([&] { testing::become_ordinary_user(directory_.path()); },
                        []() -> std::string {
                          const ErrorCode error = fatal_error_of([] { SaveScreen(); }).code();
                          if (error != ErrorCode::kPermissionDenied) return "not refused";
                          return read_file("TMP.$$$").ends_with("old") ? "" : "changed";
                        });
  EXPECT_EQ(report, "");
}

// The user's shell, replaced by a script that notes its arguments.
class FakeShell {
 public:
  explicit FakeShell(const fs::path& directory, const std::string& body = {})
      : path_(directory / "fake-shell") {
    // The script puts each argument in brackets and appends it to ARGS.TXT, so several runs add up
    // in one file. A run without arguments adds nothing. The body, if given, runs after that.
    write_file(path_, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> " +
                          (directory / "ARGS.TXT").string() + "\n" + body + "\n");
    fs::permissions(path_, fs::perms::owner_all);
    // The old value is copied, because the pointer from getenv may no longer hold after setenv. If
    // SHELL was not set, saved_ stays empty and the destructor unsets the variable again.
    if (const char* old = std::getenv("SHELL")) saved_ = old;
    ::setenv("SHELL", path_.c_str(), 1);
  }
  ~FakeShell() {
    if (saved_) {
      ::setenv("SHELL", saved_->c_str(), 1);
    } else {
      ::unsetenv("SHELL");
    }
  }
  // A copy would put SHELL back a second time, at the end of its own life.
  FakeShell(const FakeShell&) = delete;
  FakeShell& operator=(const FakeShell&) = delete;

 private:
  fs::path path_;
  std::optional<std::string> saved_;
};

TEST_F(ScreenImage, TheCommandRunsWithTheUsersShellWhileTheTerminalIsHandedOver) {
  // Declared ahead of the display, which writes into it through a reference.
  std::vector<std::string> events;
  platform::machine().install(std::make_unique<RecordingDisplay>(events));
  {
    const FakeShell shell(directory_.path());
    RunCommandKeepingScreen("echo hi; exit 3");
    RunCommandKeepingScreen("");
  }
  // A failing command is not noticed; an empty one starts the shell itself.
  EXPECT_EQ(read_file("ARGS.TXT"), "[-c][echo hi; exit 3]");
  // Each run hands the terminal over, takes it back and then redraws, in that order; the empty
  // command does so just like the other.
  EXPECT_EQ(events, (std::vector<std::string>{"suspend", "resume", "refresh", "suspend", "resume",
                                              "refresh"}));
  platform::machine().reset();
}

TEST_F(ScreenImage, TheSavedScreenComesBackWhateverTheCommandDoesToTheImageFile) {
  for (const char* command :
       {"true", "rm scr.img",
        // What another program keeping its screen does: an image of its own under the name.
        "rm scr.img; printf '\\375\\0\\270\\0\\0\\4\\0abcd' > scr.img",
        "mv scr.img elsewhere.img; ln -s elsewhere.img scr.img", "mkdir -p d; mv scr.img d/",
        // Written over in place, the same file cut short.
        "echo junk > scr.img"}) {
    SCOPED_TRACE(command);
    // The printf command leaves a well-formed image of length 4 (octal 375 and 270 are FD and B8),
    // so reading scr.img again by name would put "abcd" at the start of the screen. The last
    // command cuts the very same file short, so even a handle kept open on it would not give the
    // screen back.
    const Memory saved = pattern(9);
    fill(saved);
    RunCommandKeepingScreen(command);
    EXPECT_EQ(difference(memory(), saved), "");
    // One command leaves a link here, and a save would write through it. remove_all takes away the
    // link itself, not the file it points to.
    fs::remove_all("scr.img");
    fs::remove_all("d");
  }
}

TEST_F(ScreenImage, TheCommandImageLeavesTheOtherNinetySixBytesAlone) {
  fill(pattern(10));
  // The command cannot reach the memory; the loaded image has 4000 bytes.
  RunCommandKeepingScreen("true");
  EXPECT_EQ(difference(memory(), pattern(10)), "");
}

TEST_F(ScreenImage, ACommandOverTheLimitIsFatalBeforeAnythingHappens) {
  const FakeShell shell(directory_.path());
  // 124 characters is the longest command accepted; the same call with 125 is refused below.
  RunCommandKeepingScreen(std::string(124, 'x'));
  EXPECT_EQ(read_file("ARGS.TXT"), "[-c][" + std::string(124, 'x') + "]");
  // Removes the traces of the accepted run, so that either file existing at the end could only
  // come from the refused one.
  fs::remove("ARGS.TXT");
  fs::remove("scr.img");

  const platform::FatalError error =
      fatal_error_of([] { RunCommandKeepingScreen(std::string(125, 'x')); });
  EXPECT_EQ(error.code(), ErrorCode::kCommandTooLong);
  EXPECT_FALSE(fs::exists("ARGS.TXT"));
  EXPECT_FALSE(fs::exists("scr.img"));
}

// CaptureRegion and PasteRegion: cells counted from 0, the region array
// from index 1 (width - 1, height - 1, then character and attribute).

using Region = std::vector<std::int16_t>;

// Each cell tells where it is: the character from the column, the attribute from the row.
std::uint8_t character_of(int x, int y) { return static_cast<std::uint8_t>(x + 100 * (y % 2)); }
// Cell (5, 3) holds character 105 and attribute 35. The largest values are 179 and 249, so nothing
// wraps in a byte, and the two together are different for every cell on the screen.
std::uint8_t attribute_of(int x, int y) { return static_cast<std::uint8_t>(y * 10 + x % 10); }

class RegionArray : public ::testing::Test {
 protected:
  RegionArray() : machine_(platform::install_headless()) {
    auto memory = machine_.screen.memory();
    for (int y = 0; y < platform::kRows; ++y) {
      for (int x = 0; x < platform::kColumns; ++x) {
        // A row takes 160 bytes and a cell two, character first: cell (5, 2) lies at 2 * 160 + 10
        // = 330, its attribute at 331.
        memory[static_cast<std::size_t>(y * 160 + x * 2)] = character_of(x, y);
        memory[static_cast<std::size_t>(y * 160 + x * 2 + 1)] = attribute_of(x, y);
      }
    }
    // The 96 bytes past the last cell get a fixed mark, so a paste that ran beyond the screen
    // would change them.
    for (std::size_t i = 4000; i < memory.size(); ++i) memory[i] = 0xEE;
    machine_.screen.memory_written();
  }

  std::vector<std::uint8_t> memory() const {
    const auto bytes = machine_.screen.memory();
    return {bytes.begin(), bytes.end()};
  }

  platform::HeadlessMachine machine_;
};

// The six cells (5,2) (6,2) (7,2) (5,3) (6,3) (7,3).
Region region_5_2_to_7_3() {
  // Entry 0 is a filler, then come width and height less one: 2 and 1 stand for three columns and
  // two rows. With two entries a cell that makes 3 + 12 = 15.
  Region expected = {0, 2, 1};
  for (int y = 2; y <= 3; ++y) {
    for (int x = 5; x <= 7; ++x) {
      expected.push_back(character_of(x, y));
      expected.push_back(attribute_of(x, y));
    }
  }
  return expected;
}

TEST_F(RegionArray, CaptureTakesTheCornersEitherWayRoundAndExchangesTheCallers) {
  struct Case {
    float x1, y1, x2, y2;
  };
  for (const Case& c : {Case{5, 2, 7, 3}, Case{7, 3, 5, 2}, Case{7, 2, 5, 3}, Case{5, 3, 7, 2}}) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) +
                 "," + std::to_string(c.y2));
    float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    // Earlier contents go.
    Region region(40, 9);
    CaptureRegion(x1, y1, x2, y2, region);
    EXPECT_EQ(region.size(), 15u);
    const Region expected = region_5_2_to_7_3();
    // Entry 0 is left out of the comparison, as the array is counted from 1.
    EXPECT_EQ(Region(region.begin() + 1, region.end()),
              Region(expected.begin() + 1, expected.end()));
    // The corners are passed by reference and come back as top left and bottom right. Each axis is
    // put in order by itself: 7,2 5,3 has only its x values exchanged.
    EXPECT_EQ((std::vector<float>{x1, y1, x2, y2}), (std::vector<float>{5, 2, 7, 3}));
  }
}

// A NaN corner stands at 0; the capture still covers the cells between the
// corners, and pasting it back at the corner it returns changes nothing.
// Found by the screen image fuzzer: the region held a negative width and no cells.
TEST_F(RegionArray, ANaNCornerCapturesFromZeroAndPastesBackInPlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x1, y1, x2, y2;
    int width, height;  // less one, as the array holds them
  };
  for (const Case& c :
       {Case{16, 0, nan, 20, 16, 20}, Case{nan, 3, 2, nan, 2, 3}, Case{nan, nan, nan, nan, 0, 0}}) {
    float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    Region region;
    CaptureRegion(x1, y1, x2, y2, region);
    // Both sizes are held less one, so the first case has 17 by 21 cells and 3 + 2 * 357 = 717
    // entries. Its NaN counts as 0, which puts the left edge at 0 and the right edge at 16.
    ASSERT_EQ(region.size(), 3u + 2u * (c.width + 1) * (c.height + 1));
    EXPECT_EQ(region[1], c.width);
    EXPECT_EQ(region[2], c.height);
    EXPECT_EQ(region[3], character_of(0, 0)) << "the top left cell is (0, 0)";
    const std::vector<std::uint8_t> before = memory();
    PasteRegion(x1, y1, region);
    EXPECT_EQ(memory(), before);
  }
}

TEST_F(RegionArray, ASingleCellAndTheWholeScreen) {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Region region;
  CaptureRegion(x1, y1, x2, y2, region);
  ASSERT_EQ(region.size(), 5u);
  EXPECT_EQ(region[1], 0);
  EXPECT_EQ(region[2], 0);
  EXPECT_EQ(region[3], character_of(0, 0));
  EXPECT_EQ(region[4], attribute_of(0, 0));

  float right = 79, bottom = 24;
  CaptureRegion(x1, y1, right, bottom, region);
  ASSERT_EQ(region.size(), 4003u);
  EXPECT_EQ(region[1], 79);
  EXPECT_EQ(region[2], 24);
  const std::vector<std::uint8_t> screen = memory();
  // Entry i + 3 matches screen byte i only because the region is as wide as the screen, so its
  // rows follow each other without a gap.
  for (std::size_t i = 0; i < 4000; ++i) ASSERT_EQ(region[i + 3], screen[i]) << "byte " << i;
}

TEST_F(RegionArray, PasteWritesTheCellsAtItsCornerAndNothingElse) {
  struct Case {
    float x, y;
  };
  // The region is three by two cells, so at (77, 23) its last cell is (79, 24), the last one on
  // the screen.
  for (const Case c : {Case{0, 0}, Case{77, 23}, Case{40, 10}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    std::vector<std::uint8_t> expected = memory();
    const Region region = region_5_2_to_7_3();
    std::size_t k = 3;
    for (int dy = 0; dy <= 1; ++dy) {
      for (int dx = 0; dx <= 2; ++dx) {
        // At (77, 23) the first cell goes to byte 23 * 160 + 154 = 3834, and the last to bytes
        // 3998 and 3999.
        const auto at = static_cast<std::size_t>((c.y + dy) * 160 + (c.x + dx) * 2);
        expected[at] = static_cast<std::uint8_t>(region[k++]);
        expected[at + 1] = static_cast<std::uint8_t>(region[k++]);
      }
    }
    float x = c.x, y = c.y;
    PasteRegion(x, y, region);
    EXPECT_EQ(difference(memory(), expected), "");
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(RegionArray, PasteAtZeroPutsTheCapturedCellsInColumnsZeroToTwo) {
  float x1 = 5, y1 = 2, x2 = 7, y2 = 3;
  Region region;
  CaptureRegion(x1, y1, x2, y2, region);
  float x = 0, y = 0;
  PasteRegion(x, y, region);
  for (int y_cell = 0; y_cell <= 1; ++y_cell) {
    for (int x_cell = 0; x_cell <= 2; ++x_cell) {
      EXPECT_EQ(machine_.screen.char_at(x_cell, y_cell), character_of(x_cell + 5, y_cell + 2));
      EXPECT_EQ(machine_.screen.attribute_at(x_cell, y_cell), attribute_of(x_cell + 5, y_cell + 2));
    }
  }
  // The nearest cells to the right of the pasted block and below it must keep their own contents.
  EXPECT_EQ(machine_.screen.char_at(3, 0), character_of(3, 0));
  EXPECT_EQ(machine_.screen.char_at(0, 2), character_of(0, 2));
}

TEST_F(RegionArray, PasteTakesTheLowByteAndANegativeSizeFromTheOtherSide) {
  // Two cells wide, one high, given right to left: the caller's corner moves left.
  const Region region = {0, -1, 0, 0x141, 0x1FF, -190, 0x07};
  float x = 10, y = 4;
  PasteRegion(x, y, region);
  // A width of -1 from x = 10 covers columns 9 and 10. The entries still run from left to right,
  // so the first pair lands in column 9.
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(machine_.screen.char_at(9, 4), 0x41);
  EXPECT_EQ(machine_.screen.attribute_at(9, 4), 0xFF);
  EXPECT_EQ(machine_.screen.char_at(10, 4), 0x42);  // -190 is ...FF42
  EXPECT_EQ(machine_.screen.attribute_at(10, 4), 0x07);
}

TEST_F(RegionArray, CellsOffTheScreenAreRefusedBeforeAnythingChanges) {
  struct Capture {
    float x1, y1, x2, y2;
  };
  for (const Capture c : {Capture{-1, 0, 3, 3}, Capture{0, -1, 3, 3}, Capture{0, 0, 80, 3},
                          Capture{0, 0, 3, 25}, Capture{80, 25, 79, 24}, Capture{90, 0, 5, 2}}) {
    SCOPED_TRACE("capture " + std::to_string(c.x1) + "," + std::to_string(c.y1) + " " +
                 std::to_string(c.x2) + "," + std::to_string(c.y2));
    float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    Region region = {1, 2, 3};
    EXPECT_EQ(fatal_error_of([&] { CaptureRegion(x1, y1, x2, y2, region); }).code(),
              ErrorCode::kIllegalFunctionCall);
    EXPECT_EQ(region, (Region{1, 2, 3}));
    // The corners 80,25 79,24 would be exchanged if they were accepted; they must come back in the
    // order given, so the refusal may not leave a half-done exchange behind.
    EXPECT_EQ((std::vector<float>{x1, y1, x2, y2}), (std::vector<float>{c.x1, c.y1, c.x2, c.y2}));
  }

  struct Paste {
    const char* what;
    float x, y;
    Region region;
  };
  const Region six_cells = region_5_2_to_7_3();
  // Sizes count less one, so the six cells at x = 78 would reach column 80, and at y = 24 row 25.
  // A width of -2 from x = 1 would start at column -1. The entry 0, 0, 0 asks for one cell and
  // needs five entries, but has three.
  const std::vector<Paste> pastes = {
      {"past the right edge", 78, 0, six_cells},
      {"past the last row", 0, 24, six_cells},
      {"left of the screen", -1, 0, six_cells},
      {"above the screen", 0, -1, six_cells},
      {"reaching left of the screen", 1, 0, Region{0, -2, 0, 1, 1, 2, 2, 3, 3}},
      {"one entry short", 0, 0, Region(six_cells.begin(), six_cells.end() - 1)},
      {"no cells", 0, 0, Region{0, 0, 0}},
      {"no size", 0, 0, Region{0, 0}},
      {"empty", 0, 0, Region{}},
  };
  const std::vector<std::uint8_t> before = memory();
  for (const Paste& p : pastes) {
    SCOPED_TRACE(p.what);
    float x = p.x, y = p.y;
    EXPECT_EQ(fatal_error_of([&] { PasteRegion(x, y, p.region); }).code(),
              ErrorCode::kIllegalFunctionCall);
    EXPECT_EQ(difference(memory(), before), "");
    // This matters most for the negative width, where an accepted paste would have moved the
    // caller's corner.
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
