/*
 * Checks the scrolling pick list, and the box drawn around it, by playing scripted keys into a
 * headless machine and reading back what its screen and speaker recorded. A test queues its keys
 * first and then calls the list, which works through them until Enter or Esc ends it. One float
 * carries the starting entry in and the result out. The entry names hold their own numbers, so the
 * tests can tell from the screen's text where the window stands. Tests about cells that must stay
 * unwritten first fill the screen with dots, because a blank cell could also be a padded row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyHome;
using platform::kKeyPgDn;
using platform::kKeyPgUp;
using platform::kKeyUp;

// The window the remover uses: item cells at column 2, rows 6 to 15, 15 wide.
constexpr int kLeft = 2;
constexpr int kTop = 6;
constexpr int kWidth = 15;
constexpr int kHeight = 10;
constexpr int kBackground = platform::kBlue;

// "ENTRY01.HTM" .. : the number in each row tells which entry it shows.
std::vector<std::string> NumberedNames(int count) {
  // The extra slot is index 0, which stays empty because entries count from 1. The leading zero
  // below keeps the number two digits wide up to 99, and ShownEntry reads back exactly two.
  std::vector<std::string> names(static_cast<std::size_t>(count) + 1);
  for (int k = 1; k <= count; ++k) {
    names[static_cast<std::size_t>(k)] =
        std::string("ENTRY") + (k < 10 ? "0" : "") + std::to_string(k) + ".HTM";
  }
  return names;
}

class PickListTest : public ::testing::Test {
 protected:
  // Light grey on the window's background is the colour current when a list starts, unless a test
  // sets another. The frame test relies on it.
  PickListTest() : machine_(platform::install_headless()) {
    machine_.screen.set_colour(platform::kLightGrey, kBackground);
  }

  // Runs the pick list over the keys (which must end it) and returns chosen.
  float Pick(const std::vector<std::string>& names, std::int16_t count,
             const std::vector<int>& keys, float start = 1) {
    for (const int key : keys) machine_.keys.press(key);
    float chosen = start;
    PickFromList(names, count, kLeft, kTop, kWidth, kHeight, chosen);
    // Catches a list that ended too early, with keys of the script still unread.
    EXPECT_TRUE(machine_.keys.exhausted());
    return chosen;
  }

  // Item row i (0-based) as shown on the screen.
  std::string ItemText(int i) const { return machine_.screen.row_text(kTop - 1 + i).substr(1, 15); }
  // The screen is read with columns and rows counted from 0 while the list is placed with both
  // counted from 1, hence each - 1. Only the row's first cell is looked at; the padding test
  // checks the whole width.
  int ItemForeground(int i) const {
    return platform::foreground_of(machine_.screen.attribute_at(kLeft - 1, kTop - 1 + i));
  }
  // The entry shown in item row i, read back from its text.
  int ShownEntry(int i) const { return std::stoi(ItemText(i).substr(5, 2)); }

  // The highlighted entry; 0 when no row is highlighted.
  int HighlightedEntry() const {
    // Zero can stand for none because entries count from 1, and it also lets the check in the loop
    // notice a second white row. The text is parsed only for a white row: std::stoi throws on a
    // row of dots or blanks, so a test with a highlighted blank row must read the colour itself.
    int highlighted = 0;
    for (int i = 0; i < kHeight; ++i) {
      if (ItemForeground(i) == platform::kWhite) {
        EXPECT_EQ(highlighted, 0) << "two rows highlighted";
        highlighted = ShownEntry(i);
      }
    }
    return highlighted;
  }

  std::size_t ToneCount() const { return machine_.speaker.tones.size(); }

  platform::HeadlessMachine machine_;
};

struct MoveCase {
  const char* name;
  std::vector<int> keys;  // before the final Enter
  // The entry in the top item row, counted from 1; current is the entry that is highlighted and
  // that Enter returns.
  int first_visible;
  int current;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

// The parentheses matter: with braces this would be a list of two keys, times and key.
std::vector<int> Repeat(int key, int times) { return std::vector<int>(times, key); }

// Takes keys by value, so the keys stored in a case stay as they are when a test appends its
// Enter.
std::vector<int> Then(std::vector<int> keys, const std::vector<int>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// With 25 entries in 10 rows the window can start no later than 25 - 10 + 1 = 16. PgDn moves the
// window by ten and puts the current entry on its bottom row: twelve Downs give window 4 and entry
// 13, then PgDn gives 14 and 23. After seventeen Downs the window is at 9; PgDn would make it 19,
// so it is held at 16 with entry 25. PgUp goes back ten, not below 1, and takes the top row: from
// 16 to 6, then to 1.
const MoveCase kMovesOver25[] = {
    {"Start", {}, 1, 1},
    {"DownNineReachesBottomRow", Repeat(kKeyDown, 9), 1, 10},
    {"TenthDownScrollsByOne", Repeat(kKeyDown, 10), 2, 11},
    {"UpInsideWindowDoesNotScroll", Then(Repeat(kKeyDown, 10), Repeat(kKeyUp, 9)), 2, 2},
    {"UpOnTopRowScrollsBackByOne", Then(Repeat(kKeyDown, 10), Repeat(kKeyUp, 10)), 1, 1},
    {"UpOnTopRowAfterFurtherScrolling", Then(Repeat(kKeyDown, 12), Repeat(kKeyUp, 10)), 3, 3},
    {"UpOnEntryOneStays", {kKeyUp}, 1, 1},
    {"DownOnLastEntryStays", {kKeyEnd, kKeyDown}, 16, 25},
    {"End", {kKeyEnd}, 16, 25},
    {"HomeAfterEnd", {kKeyEnd, kKeyHome}, 1, 1},
    {"PgDnFromStart", {kKeyPgDn}, 11, 20},
    {"PgDnTwice", {kKeyPgDn, kKeyPgDn}, 16, 25},
    {"PgDnThriceChangesNothing", {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 16, 25},
    {"PgUpFromSixteen", {kKeyEnd, kKeyPgUp}, 6, 6},
    {"PgUpTwice", {kKeyEnd, kKeyPgUp, kKeyPgUp}, 1, 1},
    {"PgUpOnFirstOnlyMovesCurrent", Then(Repeat(kKeyDown, 5), {kKeyPgUp}), 1, 1},
    {"PgDnFromScrolledWindow", Then(Repeat(kKeyDown, 12), {kKeyPgDn}), 14, 23},
    {"PgDnNearTheEndHoldsWindowFull", Then(Repeat(kKeyDown, 17), {kKeyPgDn}), 16, 25},
};

class PickListMoves : public PickListTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PickListMoves, ShowsWindowAndHighlightAndReturnsCurrent) {
  const MoveCase& c = GetParam();
  const float chosen = Pick(NumberedNames(25), 25, Then(c.keys, {kKeyEnter}));
  EXPECT_EQ(chosen, c.current);
  // For PgDnFromStart, row 0 must show entry 11 and row 9 entry 20, the one white row among green
  // ones.
  for (int i = 0; i < kHeight; ++i) {
    EXPECT_EQ(ShownEntry(i), c.first_visible + i) << "item row " << i;
    EXPECT_EQ(ItemForeground(i),
              c.first_visible + i == c.current ? platform::kWhite : platform::kGreen)
        << "item row " << i;
    EXPECT_EQ(platform::background_of(machine_.screen.attribute_at(kLeft - 1, kTop - 1 + i)),
              kBackground);
  }
  EXPECT_EQ(HighlightedEntry(), c.current);
  // Moves that cannot move are silent, like every movement key.
  EXPECT_EQ(ToneCount(), 0U);
}

// The case's name becomes part of the test's name, so it must be unique in its table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(TwentyFiveEntriesTenRows, PickListMoves, ::testing::ValuesIn(kMovesOver25),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickListTest, RowsArePaddedToWidthSoTheBarCoversTheRow) {
  Pick(NumberedNames(25), 25, {kKeyEnter});
  EXPECT_EQ(ItemText(0), "ENTRY01.HTM    ");
  // Covers the four padding blanks after the eleven characters of the name too. The row below is
  // checked in the same columns, so a bar that spilled over would show.
  for (int x = kLeft - 1; x < kLeft - 1 + kWidth; ++x) {
    EXPECT_EQ(platform::foreground_of(machine_.screen.attribute_at(x, kTop - 1)), platform::kWhite);
    EXPECT_EQ(platform::foreground_of(machine_.screen.attribute_at(x, kTop)), platform::kGreen);
  }
}

TEST_F(PickListTest, LongEntryIsCutAtWidthAndFrameStays) {
  std::vector<std::string> names = {"", "A_VERY_LONG_BOOKMARK_NAME.HTM", "SHORT"};
  Pick(names, 2, {kKeyEnter});
  // The literal is split after the frame character because a hex escape takes in every hex digit
  // that follows, and the name begins with A. Eighteen columns are the two sides, the 15 cells and
  // one blank beyond, which shows that the cut name does not run on.
  EXPECT_EQ(machine_.screen.row_text(kTop - 1).substr(0, 18),
            "\xB3"
            "A_VERY_LONG_BOO\xB3 ");
  EXPECT_EQ(machine_.screen.row_text(kTop).substr(0, 18), "\xB3SHORT          \xB3 ");
}

// The places are floats because the cases go beyond the range of int, such as a width of 4e9.
struct EdgeCase {
  float left;
  float top;
  float width;
  std::string row6;  // the first item row, trailing blanks cut
};

// A window reaching past the screen's edges is cut there: nothing wraps onto
// the next rows, and a window far off the screen (at or below -2^31) shows
// nothing and moves like any other.
TEST_F(PickListTest, RowsAreCutAtTheScreensEdgesWherePlaced) {
  const std::string name = "A_NAME_LONGER_THAN_THE_ROOM_LEFT.HTM";
  // At left 70 a width of 30 would end in column 99, so eleven characters remain up to column 80.
  // The third case starts at -2^31 and is wide enough to reach across the whole screen, yet must
  // still show nothing.
  const std::vector<EdgeCase> cases = {
      // The frame's left side in column 69, the text to column 80.
      {70, 6, 30,
       std::string(68, ' ') + "\xB3"
                              "A_NAME_LONG"},
      // Name characters 6 to 12 in columns 1 to 7, the frame's right side in 8.
      {-4, 6, 12, "E_LONGE\xB3"},
      {-2147483648.0f, 6, 4e9f, ""},
      {2, -2147483648.0f, 15, ""},
      {-3e9f, -3e9f, 20, ""},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    machine_.screen.set_colour(platform::kLightGrey, platform::kBlack);
    // Wipes what the case before it drew; the rows below the window are expected to be blank.
    machine_.screen.clear();
    const std::vector<std::string> names = {"", name, name, name};
    machine_.keys.press(kKeyDown);
    machine_.keys.press(kKeyEnd);
    machine_.keys.press(kKeyEnter);
    float chosen = 1;
    PickFromList(names, 3, c.left, c.top, c.width, 3, chosen);
    EXPECT_EQ(chosen, 3);
    std::string row6 = machine_.screen.row_text(5);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and matches the empty text of the cases far off the screen.
    row6.erase(row6.find_last_not_of(' ') + 1);
    EXPECT_EQ(row6, c.row6);
    // Three item rows from row 6 end at row 8 and the frame's bottom is row 9, so everything from
    // row 10, index 9 here, must be blank.
    for (int y = 9; y < platform::kRows; ++y) {
      EXPECT_EQ(machine_.screen.row_text(y), std::string(platform::kColumns, ' '))
          << "row " << y + 1;
    }
  }
}

TEST_F(PickListTest, FrameLiesOneCellOutsideTheWindow) {
  Pick(NumberedNames(25), 25, {kKeyEnter});
  const std::string horizontal(15, '\xC4');
  // Index 4 is row 5, just above the first item row, and index 15 is row 16, just below the last.
  EXPECT_EQ(machine_.screen.row_text(4).substr(0, 18), "\xDA" + horizontal + "\xBF ");
  EXPECT_EQ(machine_.screen.row_text(15).substr(0, 18), "\xC0" + horizontal + "\xD9 ");
  for (int y = 5; y <= 14; ++y) {
    EXPECT_EQ(machine_.screen.char_at(0, y), 0xB3) << "row " << y + 1;
    EXPECT_EQ(machine_.screen.char_at(16, y), 0xB3) << "row " << y + 1;
  }
  // Drawn in the colour current on entry.
  EXPECT_EQ(machine_.screen.attribute_at(0, 4),
            platform::make_attribute(platform::kLightGrey, kBackground));
}

TEST_F(PickListTest, LeavesForegroundSevenAndKeepsBackground) {
  machine_.screen.set_colour(platform::kYellow, platform::kRed);
  Pick(NumberedNames(25), 25, {kKeyDown, kKeyEnter});
  // The caller's yellow is not put back: code that draws after the list must set its own
  // foreground.
  EXPECT_EQ(machine_.screen.foreground(), platform::kLightGrey);
  EXPECT_EQ(machine_.screen.background(), platform::kRed);
}

TEST_F(PickListTest, EscReturnsZeroAndKeepsTheHighlight) {
  // The result is 0 although entry 3 stays highlighted, so the screen alone does not tell a
  // cancelled list from a chosen entry.
  EXPECT_EQ(Pick(NumberedNames(25), 25, {kKeyDown, kKeyDown, kKeyEsc}), 0);
  EXPECT_EQ(HighlightedEntry(), 3);
}

TEST_F(PickListTest, StartsOnTheGivenIndex) {
  EXPECT_EQ(Pick(NumberedNames(25), 25, {kKeyDown, kKeyEnter}, 5), 6);
  // The starting entry is also the top of the window, so 5 stays in row 0 while Down moves the
  // highlight to row 1.
  EXPECT_EQ(ShownEntry(0), 5);
  EXPECT_EQ(HighlightedEntry(), 6);
}

class RefusedKey : public PickListTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedKey, SoundsTheKeyToneOnceAndChangesNothing) {
  // The Down before the refused key and the Enter after it give 2 only if that key neither moved
  // the highlight nor ended the list.
  EXPECT_EQ(Pick(NumberedNames(25), 25, {kKeyDown, GetParam(), kKeyEnter}), 2);
  // An assertion that stops the test, since the next line indexes the first tone.
  ASSERT_EQ(ToneCount(), 1U);
  EXPECT_EQ(machine_.speaker.tones[0], (platform::RecordingSpeaker::Tone{300, 0.2}));
  EXPECT_EQ(ShownEntry(0), 1);
}

INSTANTIATE_TEST_SUITE_P(AllButMovesEnterAndEsc, RefusedKey,
                         ::testing::Values('a', 'Z', ' ', '~', platform::kKeyTab,
                                           platform::kKeyBackspace, platform::kKeyLeft,
                                           platform::kKeyRight, platform::kKeyDel,
                                           platform::kKeyIns, platform::kKeyF1,
                                           platform::function_key(12), 0xE9));

// Time without a key (the script's idle entries) passes in a wait without a
// limit: the list sleeps until a key comes instead of looking again and again.
TEST_F(PickListTest, WaitsThroughTimeWithoutAKeyWithoutLooking) {
  // Scripted here rather than through Pick, which can only press keys. A list that polled for keys
  // would count its empty looks in idle_reads.
  machine_.keys.idle(4).press(kKeyDown).idle(2).press(kKeyEnter);
  float chosen = 1;
  PickFromList(NumberedNames(25), 25, kLeft, kTop, kWidth, kHeight, chosen);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(machine_.keys.idle_reads(), 0);
  EXPECT_TRUE(machine_.keys.exhausted());
  EXPECT_EQ(ToneCount(), 0U);
}

TEST_F(PickListTest, LettersDoNotSearch) {
  // Both characters occur in ENTRY02.HTM, so a search would have something to find; instead the
  // list stays on entry 1 and sounds a tone for each.
  EXPECT_EQ(Pick(NumberedNames(25), 25, {'E', '2', kKeyEnter}), 1);
  EXPECT_EQ(ToneCount(), 2U);
}

// Fills the screen with a pattern so that unwritten cells can be told apart.
void FillScreen(platform::TextScreen& screen) {
  // Neither colour is one the list gives its rows, so an unwritten cell is known by its attribute
  // as well as by its dot.
  screen.set_colour(platform::kCyan, platform::kMagenta);
  for (int row = 1; row <= 25; ++row) {
    screen.locate(row, 1);
    screen.write(std::string(80, '.'));
  }
  screen.set_colour(platform::kLightGrey, kBackground);
}

struct ShortListCase {
  const char* name;
  int key;
  int current;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ShortListCase& c, std::ostream* out) { *out << c.name; }

class ThreeEntries : public PickListTest, public ::testing::WithParamInterface<ShortListCase> {};

TEST_P(ThreeEntries, ShowsTopThreeRowsOnlyAndFirstStaysOne) {
  FillScreen(machine_.screen);
  // Row 9, the first item row without an entry, is kept from before the run to compare with
  // afterwards.
  const std::string untouched = machine_.screen.row_text(kTop - 1 + 3);
  const auto untouched_attribute = machine_.screen.attribute_at(kLeft - 1, kTop - 1 + 3);
  EXPECT_EQ(Pick(NumberedNames(3), 3, {GetParam().key, kKeyEnter}), GetParam().current);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ShownEntry(i), 1 + i);
  EXPECT_EQ(HighlightedEntry(), GetParam().current);
  for (int i = 3; i < kHeight; ++i) {
    // The frame's sides are drawn; the item cells between them keep the pattern.
    EXPECT_EQ(ItemText(i), std::string(15, '.')) << "item row " << i;
    EXPECT_EQ(machine_.screen.attribute_at(kLeft - 1, kTop - 1 + i), untouched_attribute);
  }
  // Skips the 17 columns of the frame's sides and the item cells; the rest of the row must be as
  // it was.
  EXPECT_EQ(machine_.screen.row_text(kTop - 1 + 3).substr(17), untouched.substr(17));
}

// End and PgDn reach entry 3, but the window stays at 1: 3 - 10 + 1 is negative and is held at the
// first entry.
const ShortListCase kThreeEntryCases[] = {
    {"End", kKeyEnd, 3},   {"PgDn", kKeyPgDn, 3}, {"Home", kKeyHome, 1},
    {"PgUp", kKeyPgUp, 1}, {"Down", kKeyDown, 2}, {"Up", kKeyUp, 1},
};
INSTANTIATE_TEST_SUITE_P(HeightTen, ThreeEntries, ::testing::ValuesIn(kThreeEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickListTest, ThreeEntriesDownPastTheEndStays) {
  EXPECT_EQ(Pick(NumberedNames(3), 3, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter}), 3);
  EXPECT_EQ(ShownEntry(0), 1);
  EXPECT_EQ(ToneCount(), 0U);
}

struct EmptyListCase {
  const char* name;
  std::vector<int> keys;
  float start;
  float chosen;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EmptyListCase& c, std::ostream* out) { *out << c.name; }

class EmptyList : public PickListTest, public ::testing::WithParamInterface<EmptyListCase> {};

TEST_P(EmptyList, WritesNoRowAndReturnsTheCurrentItem) {
  FillScreen(machine_.screen);
  EXPECT_EQ(Pick(NumberedNames(0), 0, GetParam().keys, GetParam().start), GetParam().chosen);
  for (int i = 0; i < kHeight; ++i) EXPECT_EQ(ItemText(i), std::string(15, '.'));
  EXPECT_EQ(ToneCount(), 0U);
}

// With no entries the current item is still a number that keys can set: End and PgDn make it the
// count, 0, and Home makes it 1. Enter returns it without comparing it to the count, so 5 comes
// back as 5. A nonzero result therefore need not name an entry when the list is empty, and 0 can
// come from Enter as well as from Esc.
const EmptyListCase kEmptyListCases[] = {
    {"Enter", {kKeyEnter}, 1, 1},
    {"EnterKeepsStartingIndex", {kKeyEnter}, 5, 5},
    {"HomeSetsOne", {kKeyHome, kKeyEnter}, 5, 1},
    {"EndSetsZero", {kKeyEnd, kKeyEnter}, 1, 0},
    {"PgDnSetsZero", {kKeyPgDn, kKeyEnter}, 1, 0},
    {"UpDoesNothing", {kKeyUp, kKeyEnter}, 1, 1},
    {"DownDoesNothing", {kKeyDown, kKeyEnter}, 1, 1},
    {"Esc", {kKeyEsc}, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(CountZero, EmptyList, ::testing::ValuesIn(kEmptyListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickListTest, StartOutsideTheListLeavesItsRowUnwrittenAndHighlightsNothing) {
  FillScreen(machine_.screen);
  // Row 0 stands for entry 0, which is not in the list.
  EXPECT_EQ(Pick(NumberedNames(25), 25, {kKeyEnter}, 0), 0);
  EXPECT_EQ(ItemText(0), std::string(15, '.'));
  // The window starts at entry 0, so the real entries begin one row lower.
  EXPECT_EQ(ShownEntry(1), 1);
  EXPECT_EQ(HighlightedEntry(), 0);
}

TEST_F(PickListTest, StartOutsideTheListDownBringsTheCurrentItemIn) {
  EXPECT_EQ(Pick(NumberedNames(25), 25, {kKeyDown, kKeyEnter}, 0), 1);
  EXPECT_EQ(HighlightedEntry(), 1);
}

TEST_F(PickListTest, CountBeyondTheNamesShowsBlankRows) {
  const std::vector<std::string> names = {"", "ONE", "TWO"};
  // The count, not the size of names, decides how far End goes: entries 3 and 4 have no name but
  // can be reached and chosen.
  EXPECT_EQ(Pick(names, 4, {kKeyEnd, kKeyEnter}), 4);
  EXPECT_EQ(ItemText(1), "TWO            ");
  EXPECT_EQ(ItemText(3), std::string(15, ' '));
  EXPECT_EQ(ItemForeground(3), platform::kWhite);
}

TEST(DrawFrame, DrawsSingleLineBoxAndLeavesInsideAlone) {
  auto machine = platform::install_headless();
  FillScreen(machine.screen);
  // Set after the fill, which leaves its own colour behind, so that the frame differs from both
  // the pattern and that colour.
  machine.screen.set_colour(platform::kYellow, platform::kRed);
  DrawFrame(3, 2, 8, 5);  // columns 3 to 8, rows 2 to 5

  EXPECT_EQ(machine.screen.row_text(0), std::string(80, '.'));
  EXPECT_EQ(machine.screen.row_text(1).substr(0, 9), "..\xDA\xC4\xC4\xC4\xC4\xBF.");
  EXPECT_EQ(machine.screen.row_text(2).substr(0, 9), "..\xB3....\xB3.");
  EXPECT_EQ(machine.screen.row_text(3).substr(0, 9), "..\xB3....\xB3.");
  EXPECT_EQ(machine.screen.row_text(4).substr(0, 9), "..\xC0\xC4\xC4\xC4\xC4\xD9.");
  EXPECT_EQ(machine.screen.row_text(5), std::string(80, '.'));

  const auto frame = platform::make_attribute(platform::kYellow, platform::kRed);
  const auto pattern = platform::make_attribute(platform::kCyan, platform::kMagenta);
  EXPECT_EQ(machine.screen.attribute_at(2, 1), frame);
  EXPECT_EQ(machine.screen.attribute_at(7, 4), frame);
  // This cell and the next are opposite inside corners, which must keep the pattern's attribute
  // and not just its dots.
  EXPECT_EQ(machine.screen.attribute_at(3, 2), pattern);
  EXPECT_EQ(machine.screen.attribute_at(6, 3), pattern);
  // The last corner is written as a line.
  EXPECT_EQ(machine.screen.row(), 6);
  EXPECT_EQ(machine.screen.column(), 1);
}

TEST(DrawFrame, WritesOneCharacterAtATimeInOrder) {
  auto machine = platform::install_headless();
  // Told after every write; the cursor then stands just right of the cell written.
  struct Recorder : platform::ScreenListener {
    explicit Recorder(const platform::TextScreen& s) : screen(s) {}
    void screen_written() override { cells.emplace_back(screen.row(), screen.column() - 1); }
    // A reference, because the recorder needs the live cursor at each write.
    const platform::TextScreen& screen;
    std::vector<std::pair<int, int>> cells;
  };
  Recorder recorder(machine.screen);
  machine.screen.set_listener(&recorder);
  DrawFrame(1, 1, 4, 3);
  // The screen holds a plain pointer to the recorder, which is destroyed before the machine, so it
  // is taken off first.
  machine.screen.set_listener(nullptr);
  // Ten cells: 4 by 3 less the two inside. The top row runs left to right, then the left and right
  // side, then the bottom row. The last pair is (3, 4) because the listener is told before the
  // line's end moves the cursor down; afterwards it would be (4, 0).
  const std::vector<std::pair<int, int>> order = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1},
                                                  {2, 4}, {3, 1}, {3, 2}, {3, 3}, {3, 4}};
  EXPECT_EQ(recorder.cells, order);
}

}  // namespace
}  // namespace kalvent::toolkit
