// The whole dialogue, headless: scripted keys in, screen and files out.
#include "remover/program_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "remover/strip_tags.h"
#include "standing_things.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/colours.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>

namespace kalvent::remover {
namespace {

using namespace platform;
using testing::read_file;
using testing::write_file;

// One folder heading and one link, both with attributes to lose, so that the heading pass and the
// link pass each have work. The heading starts at offset 50 and the link at offset 93; the
// progress lines show these as 51 and 94.
const std::string kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DL><p>\r\n"
    "<DT><H3 ADD_DATE=\"1\">Folder</H3>\r\n<DL><p>\r\n"
    "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"3\" LAST_VISIT=\"4\">A</A>\r\n"
    "</DL><p>\r\n</DL><p>\r\n";

// The screen returns its rows at full width, so an expected text must be filled with blanks to 80
// columns before the two can be equal. A longer text would be cut to 80.
std::string row(std::string text) {
  text.resize(80, ' ');
  return text;
}

// The frames are 62 columns wide: a corner, 60 line characters and a corner. The right edge
// therefore stands at column 62, or index 61 of a row's text, and the paddings in the tests below
// are worked out from that.
const std::string kTop = "\xDA" + std::string(60, '\xC4') + "\xBF";
const std::string kMiddle = "\xB3" + std::string(60, ' ') + "\xB3";
const std::string kBottom = "\xC0" + std::string(60, '\xC4') + "\xD9";

class ProgramFlow : public ::testing::Test {
 protected:
  // The name is relative, and dir_ already exists at this point because members are constructed
  // before SetUp runs.
  void SetUp() override { write_file("BOOKMARK.HTM", kBookmarks); }

  // The tests number rows and columns from 1, while the screen counts from 0. Both helpers do the
  // conversion, so subtracting 1 in a test as well would read the wrong cell.
  std::string text(int screen_row) const { return m().screen.row_text(screen_row - 1); }
  // The arguments come as row, column, but the screen takes the column first. For example,
  // attribute(2, 3) reads attribute_at(2, 1).
  int attribute(int screen_row, int column) const {
    return m().screen.attribute_at(column - 1, screen_row - 1);
  }
  // Checks the four banner rows that stay at the top during the whole dialogue. On row 3 only the
  // fixed parts are compared: the date, the start of the byline, the angle brackets and the frame.
  // What stands between them can change without failing here.
  void expect_banner() const {
    EXPECT_EQ(text(1), row(kTop));
    EXPECT_EQ(text(2), row("\xB3 Kalvent 1.1 - Netscape Spesific Link Date Info Remover     \xB3"));
    EXPECT_EQ(text(3).substr(0, 10), "\xB3 971017, ");
    EXPECT_EQ(text(3).substr(10, 3), "By ");
    EXPECT_EQ(text(3)[29], '<');
    EXPECT_EQ(text(3)[47], '>');
    // From index 48 a row has 80 - 48 = 32 columns left, hence the cut to 32. The 13 blanks put
    // the frame at index 48 + 13 = 61, right under the corner of the top line.
    EXPECT_EQ(text(3).substr(48), row(std::string(13, ' ') + "\xB3").substr(0, 32));
    EXPECT_EQ(text(4), row(kBottom));
    // Colours of the banner's items: grey frame, yellow name, light cyan title,
    // light red date and contact, light magenta byline.
    for (const auto& [column, colour] : std::vector<std::pair<int, int>>{{1, 0x07},
                                                                         {2, 0x07},
                                                                         {3, 0x0E},
                                                                         {16, 0x0E},
                                                                         {17, 0x0B},
                                                                         {56, 0x0B},
                                                                         {57, 0x07},
                                                                         {62, 0x07}}) {
      EXPECT_EQ(attribute(2, column), colour) << "row 2, column " << column;
    }
    // The columns are the two sides of each colour change: 10 is still light red and 11 is already
    // light magenta. A run of colour that is one column too long or too short fails. Columns 30
    // and 48 are the cells of the angle brackets checked by character above.
    for (const auto& [column, colour] : std::vector<std::pair<int, int>>{{2, 0x07},
                                                                         {3, 0x0C},
                                                                         {10, 0x0C},
                                                                         {11, 0x0D},
                                                                         {29, 0x0D},
                                                                         {30, 0x0C},
                                                                         {48, 0x0C},
                                                                         {49, 0x07},
                                                                         {62, 0x07}}) {
      EXPECT_EQ(attribute(3, column), colour) << "row 3, column " << column;
    }
  }

  HeadlessMachine& m() { return *machine_; }
  const HeadlessMachine& m() const { return *machine_; }
  // Gives a loop round a new machine, without the keys or the screen of the round before. A
  // listener attached to the old screen must be gone before this is called.
  void restart() { machine_.emplace(install_headless()); }

  // Declared before machine_, so the folder is made first and removed after the machine is
  // destroyed.
  testing::ScopedTempDir dir_;
  std::optional<HeadlessMachine> machine_{install_headless()};
};

// The first Enter takes the first entry of the pick list, the text fills the name field and the
// second Enter ends it. A name without an extension gets .HTM and is turned to capitals, so "abc"
// becomes ABC.HTM. The input must stay as it was, and neither work file may be left.
TEST_F(ProgramFlow, PicksNamesAndCleansWithTheFinalScreenAsItWas) {
  m().keys.press(kKeyEnter).type("abc").press(kKeyEnter);
  EXPECT_EQ(RunProgramFlow(), 0);
  EXPECT_EQ(read_file("ABC.HTM"), testing::clean_by_rules(kBookmarks));
  EXPECT_EQ(read_file("BOOKMARK.HTM"), kBookmarks);
  EXPECT_FALSE(std::filesystem::exists("kalvent.$$$"));
  EXPECT_FALSE(std::filesystem::exists("DIR.TMP"));

  expect_banner();
  EXPECT_EQ(text(5), row(kTop));
  // The frame, a blank, the 12 characters of the label and the 12 of the name make 26 columns.
  // With 35 blanks that is 61, which leaves the frame at column 62.
  EXPECT_EQ(text(6), row("\xB3 Input File :BOOKMARK.HTM" + std::string(35, ' ') + "\xB3"));
  EXPECT_EQ(text(7), row("\xB3 Output File Name > ABC.HTM  " + std::string(31, ' ') + "\xB3"));
  // find() counts from 0 and the progress lines count from 1. The heading is counted in the result
  // of the link pass, but it stands before the link, so the link's cut does not move it.
  const auto link = kBookmarks.find("<A HREF") + 1;
  const auto heading = kBookmarks.find("<H3") + 1;
  EXPECT_EQ(text(8).substr(0, 30),
            row("\xB3 Href Tag On Position : " + std::to_string(link) + " ").substr(0, 30));
  const std::string kept = "<A HREF=\"http://a.example/\"";
  // The brackets hold 56 characters. The kept part of the tag has 27, so 29 blanks follow it. The
  // closing > of the tag is not part of the display.
  EXPECT_EQ(text(9).substr(0, 62), "\xB3 [" + kept + std::string(56 - kept.size(), ' ') + "] \xB3");
  EXPECT_EQ(text(10).substr(0, 28),
            row("\xB3 H3 Tag On Position : " + std::to_string(heading) + " ").substr(0, 28));
  EXPECT_EQ(text(11), row(kBottom));
  EXPECT_EQ(text(12), row(""));
  // The field keeps black on light grey; the echo of the name too.
  for (int column = 22; column <= 29; ++column) EXPECT_EQ(attribute(7, column), 0x70);
  // Column 20 is the > of the prompt. It keeps the plain colour, so the field's colour must not
  // start before column 22.
  EXPECT_EQ(attribute(7, 20), 0x07);
  EXPECT_EQ(attribute(8, 3), 0x07);
}

// Shows how a typed name becomes a file name: capitals throughout, .HTM only where no extension
// was typed ("a.txt" gives A.TXT), a leading blank kept and trailing ones dropped (" x " gives "
// X.HTM").
TEST_F(ProgramFlow, OutputNamesFromTheField) {
  struct Case {
    const char* typed;
    int leaving_key;
    const char* file;
  };
  // Every key that ends the field but Esc goes on with the name typed.
  const Case cases[] = {
      {"abc", kKeyEnter, "ABC.HTM"}, {"bookmark", kKeyEnter, "BOOKMARK.HTM"},
      {"a.txt", kKeyEnter, "A.TXT"}, {"new.htm", kKeyEnter, "NEW.HTM"},
      {"out", kKeyUp, "OUT.HTM"},    {"down", kKeyDown, "DOWN.HTM"},
      {"tab", kKeyTab, "TAB.HTM"},   {"f1", kKeyF1, "F1.HTM"},
      {" x ", kKeyEnter, " X.HTM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Removing the output first keeps the overwrite question from coming up, as no answer is
    // scripted for most cases. BOOKMARK.HTM has to be put back at once, because it is also an
    // input. Outputs of earlier rounds stay in the folder, so the first entry picked may already
    // be clean; the expected bytes are the same, since a second cleaning changes nothing.
    std::filesystem::remove(c.file);
    if (std::string_view(c.file) == "BOOKMARK.HTM") write_file("BOOKMARK.HTM", kBookmarks);
    restart();
    m().keys.press(kKeyEnter).type(c.typed);
    // Eight characters fill the field and end it; otherwise a key ends it.
    if (std::string_view(c.typed).size() < 8) m().keys.press(c.leaving_key);
    // In this case the output was written just above and is not empty, so the overwrite question
    // comes and takes this key. The name has eight characters and has already ended the field, so
    // no Enter stands in between.
    if (std::string_view(c.file) == "BOOKMARK.HTM") m().keys.type("y");
    EXPECT_EQ(RunProgramFlow(), 0);
    EXPECT_EQ(read_file(c.file), testing::clean_by_rules(kBookmarks));
    std::string echo = c.file;
    // Index 21 is column 22, the first cell of the name field.
    EXPECT_EQ(text(7).substr(21, echo.size()), echo);
    for (std::size_t i = 0; i < echo.size(); ++i)
      EXPECT_EQ(attribute(7, 22 + static_cast<int>(i)), 0x70);
  }
}

// The names of the folder's entries.
std::vector<std::string> folder() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no fixed order, so two listings can be compared only
  // after sorting.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ProgramFlow, EscOrAnEmptyNameInTheFieldEndsWithoutWriting) {
  struct Case {
    const char* typed;
    int leaving_key;
    bool declined;  // else the fatal error "Bad file name"
  };
  // "abcdefg" has seven characters, one fewer than would end the field, so Esc is still read by
  // the field. Three blanks, or two letters taken back by two backspaces, count as an empty name.
  // An empty name is an error whatever key ends the field, except Esc, which declines.
  const Case cases[] = {
      {"", kKeyEsc, true},    {"abc", kKeyEsc, true},       {"abcdefg", kKeyEsc, true},
      {"", kKeyEnter, false}, {"   ", kKeyEnter, false},    {"", kKeyUp, false},
      {"", kKeyRight, false}, {"ab\b\b", kKeyEnter, false},
  };
  const std::vector<std::string> before = folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " then key " + std::to_string(c.leaving_key));
    restart();
    m().keys.press(kKeyEnter).type(c.typed).press(c.leaving_key);
    // With the press already scripted above, this makes eight moves to the right. They run over
    // the end of the eight-column field and end it, just as an eighth character would, with
    // nothing typed.
    if (c.leaving_key == kKeyRight) {
      for (int i = 0; i < 7; ++i) m().keys.press(kKeyRight);
    }
    if (c.declined) {
      EXPECT_EQ(RunProgramFlow(), kExitDeclined);
      // As after Esc in the pick list: the message alone, in the plain colours.
      EXPECT_EQ(text(1), row("program terminated."));
      for (int r = 2; r <= 25; ++r) EXPECT_EQ(text(r), row(""));
      EXPECT_EQ(attribute(1, 1), 0x07);
      EXPECT_EQ(attribute(25, 80), 0x07);
    } else {
      const FatalError error = testing::fatal_error_of([] { RunProgramFlow(); });
      EXPECT_EQ(error.code(), ErrorCode::kBadFileName);
      EXPECT_STREQ(error.what(), "Bad file name or number");
    }
    // The whole script was read, so the run did get as far as the name field and ended on its last
    // key.
    EXPECT_TRUE(m().keys.exhausted());
    EXPECT_EQ(folder(), before);
  }
}

// Only y and Y go on. Any other key tried here, Enter and Esc among them, ends the run with 1 and
// leaves the old file as it was.
TEST_F(ProgramFlow, OverwriteQuestionAnswers) {
  for (const char answer : {'y', 'Y', 'n', '\r', '\x1B', 'x'}) {
    SCOPED_TRACE(static_cast<int>(answer));
    // Written anew for each answer, since a y replaces it. It must not be empty, because an empty
    // file is overwritten without a question.
    write_file("OLD.HTM", "old content");
    restart();
    m().keys.press(kKeyEnter).type("old").press(kKeyEnter).type(std::string(1, answer));
    const bool go_on = answer == 'y' || answer == 'Y';
    EXPECT_EQ(RunProgramFlow(), go_on ? 0 : 1);
    if (go_on) {
      EXPECT_EQ(read_file("OLD.HTM"), testing::clean_by_rules(kBookmarks));
      // The question and its answer are gone; the progress line stands alone.
      const std::string progress =
          "\xB3 Href Tag On Position : " + std::to_string(kBookmarks.find("<A HREF") + 1) + " ";
      EXPECT_EQ(text(8), row(progress + std::string(61 - progress.size(), ' ') + "\xB3"));
    } else {
      EXPECT_EQ(read_file("OLD.HTM"), "old content");
      EXPECT_EQ(text(8).substr(2, 38), "file already exist, overwrite ? [y/n]:");
      // The question starts at index 2 and is 38 characters long, so the echoed answer stands at
      // index 40. Even Enter and Esc appear there as their own byte.
      EXPECT_EQ(text(8)[40], answer);
    }
  }
}

// The script holds no answer to a question. A result of 0 with all keys used shows that the run
// went straight on from the name to the passes.
TEST_F(ProgramFlow, EmptyOutputFileIsWrittenWithoutAQuestion) {
  write_file("EMPTY.HTM", "");
  m().keys.press(kKeyEnter).type("empty").press(kKeyEnter);
  EXPECT_EQ(RunProgramFlow(), 0);
  EXPECT_TRUE(m().keys.exhausted());
  EXPECT_EQ(read_file("EMPTY.HTM"), testing::clean_by_rules(kBookmarks));
}

TEST_F(ProgramFlow, InputChosenAsOutputIsReplacedAfterYes) {
  // Eight characters end the field by themselves, so y goes directly to the question. An Enter
  // between them would be taken as the answer and decline.
  m().keys.press(kKeyEnter).type("bookmark").type("y");
  EXPECT_EQ(RunProgramFlow(), 0);
  EXPECT_EQ(read_file("BOOKMARK.HTM"), testing::clean_by_rules(kBookmarks));
  EXPECT_EQ(text(6).substr(2, 24), "Input File :BOOKMARK.HTM");
}

TEST_F(ProgramFlow, EscInThePickListEndsWithProgramTerminated) {
  m().keys.press(kKeyEsc);
  EXPECT_EQ(RunProgramFlow(), 1);
  EXPECT_EQ(text(1), row("program terminated."));
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(text(r), row(""));
}

// Keeps the rows of the pick list as they were last drawn, until it is cleared.
class PickListRows : public ScreenListener {
 public:
  // The screen is given a pointer to this object, so the destructor must take it back while the
  // screen still exists. Declare the object after any restart() and let it end before the next
  // one.
  explicit PickListRows(TextScreen& screen) : screen_(screen) { screen_.set_listener(this); }
  ~PickListRows() override { screen_.set_listener(nullptr); }
  void screen_written() override {
    // The pick list is known by its two upper corners on screen row 5, at columns 1 and 17. The
    // box of the name dialogue also starts on row 5 but is 62 columns wide, so it has a line
    // character at column 17 and is passed over. That is why the rows kept here outlive the list
    // itself.
    if (screen_.char_at(0, 4) != 0xDA || screen_.char_at(16, 4) != 0xBF) return;
    for (int i = 0; i < 10; ++i) {
      // The window shows ten entries on screen rows 6 to 15, each 15 columns wide inside the
      // frame. The low four bits of an attribute are the text colour, which is enough to tell the
      // bar (white) from the other entries (green).
      rows[i] = screen_.row_text(5 + i).substr(1, 15);
      foregrounds[i] = screen_.attribute_at(1, 5 + i) & 15;
    }
  }
  std::string rows[10];
  int foregrounds[10] = {};

 private:
  TextScreen& screen_;
};

TEST_F(ProgramFlow, PickListShowsTheFilesAndTheChosenOneIsCleaned) {
  // The extra line makes this file differ from the other two, so the output shows which one was
  // really read.
  const std::string other = kBookmarks + "<!-- the long-named one -->\r\n";
  write_file("ZEBRA.HTM", kBookmarks);
  write_file("notes.txt", "not listed");
  write_file("bookmarks.html", other);
  PickListRows list(m().screen);
  m().keys.press(kKeyDown).press(kKeyDown).press(kKeyEnter).type("picked").press(kKeyEnter);
  EXPECT_EQ(RunProgramFlow(), 0);

  // Host name order, long names under their aliases, the bar on the third.
  EXPECT_EQ(list.rows[0], "BOOKMARK.HTM   ");
  EXPECT_EQ(list.rows[1], "ZEBRA.HTM      ");
  EXPECT_EQ(list.rows[2], "BOOKMA~1.HTM   ");
  // An empty fourth row shows that there are exactly three entries and that notes.txt is not among
  // them.
  EXPECT_EQ(list.rows[3], std::string(15, ' '));
  EXPECT_EQ(list.foregrounds[0], kGreen);
  EXPECT_EQ(list.foregrounds[1], kGreen);
  EXPECT_EQ(list.foregrounds[2], kWhite);

  EXPECT_EQ(text(6), row("\xB3 Input File :BOOKMA~1.HTM" + std::string(35, ' ') + "\xB3"));
  // The alias picked in the list must lead back to the file with the long name.
  EXPECT_EQ(read_file("PICKED.HTM"), testing::clean_by_rules(other));
  EXPECT_EQ(read_file("bookmarks.html"), other);
}

// Past the 32,767 names one list holds, every file is still reached: a page
// of 1,000 names at a time, turned on by the last entry and back by the first.
TEST_F(ProgramFlow, APickListPastTheSixteenBitCountReachesEveryFile) {
  // Without it the list holds just the numbered files, and a file's place in the list equals its
  // number.
  std::filesystem::remove("BOOKMARK.HTM");
  constexpr int kFiles = 40000;
  for (int i = 1; i <= kFiles; ++i) {
    std::string name = std::to_string(i);
    // Seven digits after the F give names of eight characters, such as F0000001.HTM for 1. They
    // need no alias, and their name order is their number order.
    name = "F" + std::string(7 - name.size(), '0') + name + ".HTM";
    std::FILE* file = std::fopen(name.c_str(), "w");
    ASSERT_NE(file, nullptr) << name;
    std::fclose(file);
  }
  const std::string last = kBookmarks + "<!-- the last one -->\r\n";
  const std::string turned_back = kBookmarks + "<!-- turned back to -->\r\n";
  write_file("F0040000.HTM", last);
  write_file("F0001000.HTM", turned_back);

  {
    PickListRows list(m().screen);
    // There are 40 pages, so 39 turns lead to the last one. On each page before it, End goes to
    // the entry that turns on; on the last page End stops at a file, F0040000.HTM, which the next
    // line picks.
    for (int page = 1; page < kFiles / 1000; ++page) m().keys.press(kKeyEnd).press(kKeyEnter);
    m().keys.press(kKeyEnd).press(kKeyEnter).type("last").press(kKeyEnter);
    EXPECT_EQ(RunProgramFlow(), 0);
    // With the bar at the end, the ten rows show the last ten files, 39991 to 40000.
    EXPECT_EQ(list.rows[0], "F0039991.HTM   ");
    EXPECT_EQ(list.rows[9], "F0040000.HTM   ");
    EXPECT_EQ(list.foregrounds[9], kWhite);
    EXPECT_EQ(read_file("LAST.HTM"), testing::clean_by_rules(last));
  }

  // The first listener ended with its block, so it is off the old screen before that screen is
  // replaced.
  restart();
  {
    PickListRows list(m().screen);
    // On to the second page, back from its first entry: the first page's
    // last name on top, the entry on below it, the rest of the window clear.
    m().keys.press(kKeyEnd).press(kKeyEnter).press(kKeyHome).press(kKeyEnter);
    // After turning back, the bar stands on F0001000.HTM, so Enter picks it without any further
    // move.
    m().keys.press(kKeyEnter).type("back").press(kKeyEnter);
    EXPECT_EQ(RunProgramFlow(), 0);
    EXPECT_EQ(list.rows[0], "F0001000.HTM   ");
    EXPECT_EQ(list.foregrounds[0], kWhite);
    EXPECT_EQ(list.rows[1], "> 1001-2000    ");
    EXPECT_EQ(list.rows[2], std::string(15, ' '));
    EXPECT_EQ(read_file("BACK.HTM"), testing::clean_by_rules(turned_back));
  }
}

TEST_F(ProgramFlow, EmptyListingSaysSoAndEnds) {
  std::filesystem::remove("BOOKMARK.HTM");
  EXPECT_EQ(RunProgramFlow(), 1);
  expect_banner();
  // With nothing to list, the message on row 6 names the pattern that was searched for.
  EXPECT_NE(text(6).find("*.HTM"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("DIR.TMP"));
}

// Whatever stands under a work file's name, in any letter case, stops the run
// right after the banner: no key is read, and the thing and whatever a link
// points at stay byte for byte.
TEST_F(ProgramFlow, AnythingUnderAWorkFileNameStopsTheRunUntouched) {
  for (const char* name : {"kalvent.$$$", "KALVENT.$$$", "DIR.TMP", "dir.tmp"}) {
    for (const testing::Thing thing : testing::kEveryThing) {
      SCOPED_TRACE(std::string(name) + " as " + testing::thing_name(thing));
      // The thing is made through the full path of the temporary folder and read back below by its
      // relative name; both must mean the same place.
      testing::make_thing(thing, dir_.path() / name);
      const std::string before = testing::record_of(name);
      restart();
      // These keys would carry a whole run through to ABC.HTM. If the check of the names came
      // later, they would be used up and the file would exist.
      m().keys.press(kKeyEnter).type("abc").press(kKeyEnter);
      const FatalError error = testing::fatal_error_of([] { RunProgramFlow(); });
      EXPECT_EQ(error.code(), ErrorCode::kWorkFileNameInUse);
      // Compared without regard to case, since the error may spell the name differently from the
      // entry on the disk.
      EXPECT_EQ(upper_ascii(error.file_name()), upper_ascii(name));
      EXPECT_EQ(testing::record_of(name), before);
      EXPECT_FALSE(std::filesystem::exists("ABC.HTM"));
      EXPECT_FALSE(m().keys.exhausted()) << "the dialogue went on";
      expect_banner();
      // remove_all also takes directories and does not mind a missing name, so one pair of calls
      // clears up after each kind of thing before the next is made.
      std::filesystem::remove_all(name);
      std::filesystem::remove_all("elsewhere");
    }
  }
}

// Turns the listed file into a FIFO while the pick list is up.
class FifoWhileListed : public ScreenListener {
 public:
  explicit FifoWhileListed(TextScreen& screen) : screen_(screen) { screen_.set_listener(this); }
  ~FifoWhileListed() override { screen_.set_listener(nullptr); }
  void screen_written() override {
    // The screen reports every write, so done_ limits the swap to the first one that shows the
    // list's corners. By then the list has been built, and the name on show no longer belongs to a
    // regular file.
    if (done_ || screen_.char_at(0, 4) != 0xDA || screen_.char_at(16, 4) != 0xBF) return;
    done_ = true;
    std::filesystem::remove("BOOKMARK.HTM");
    ::mkfifo("BOOKMARK.HTM", 0644);
  }

 private:
  TextScreen& screen_;
  bool done_ = false;
};

TEST_F(ProgramFlow, APickedNameThatIsNoLongerAFileIsAnErrorAtOnce) {
  FifoWhileListed fifo(m().screen);
  m().keys.press(kKeyEnter).type("abc").press(kKeyEnter);
  const FatalError error = testing::fatal_error_of([] { RunProgramFlow(); });
  EXPECT_EQ(error.code(), ErrorCode::kNotAFile);
  EXPECT_EQ(error.file_name(), "BOOKMARK.HTM");
  // The letters and the second Enter are still waiting, so the error came from the pick itself and
  // not later, when the file would be opened for the passes.
  EXPECT_FALSE(m().keys.exhausted()) << "the name field was not reached";
}

// The outputs that are no file are refused after the name, before any pass,
// the same way as in batch mode; the run leaves no work file.
TEST_F(ProgramFlow, OutputsThatAreNoFileAreRefusedUntouched) {
  struct Case {
    testing::Thing thing;
    ErrorCode error;
  };
  const Case cases[] = {
      {testing::Thing::kDanglingLink, ErrorCode::kDanglingLink},
      {testing::Thing::kFifo, ErrorCode::kNotAFile},
      {testing::Thing::kDirectory, ErrorCode::kIsADirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::thing_name(c.thing));
    testing::make_thing(c.thing, dir_.path() / "OUT.HTM");
    const std::string before = testing::record_of("OUT.HTM");
    restart();
    m().keys.press(kKeyEnter).type("out").press(kKeyEnter);
    const FatalError error = testing::fatal_error_of([] { RunProgramFlow(); });
    EXPECT_EQ(error.code(), c.error);
    EXPECT_EQ(error.file_name(), "OUT.HTM");
    // All keys were read, so the refusal came after the name was complete. No answer is scripted,
    // as the overwrite question must not come up for these outputs.
    EXPECT_TRUE(m().keys.exhausted()) << "no question was asked";
    EXPECT_EQ(testing::record_of("OUT.HTM"), before);
    EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));
    std::filesystem::remove_all("OUT.HTM");
    std::filesystem::remove_all("elsewhere");
  }
}

}  // namespace
}  // namespace kalvent::remover
