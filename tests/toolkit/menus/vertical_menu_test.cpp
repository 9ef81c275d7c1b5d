/*
 * Runs ChooseFromMenu on a headless machine and checks what it leaves behind: the returned choice,
 * the characters and colours of the screen cells, and the tones sounded. The menu reads its keys
 * itself until Enter or Esc ends it, so a test queues the whole key script first and then makes
 * the call. The fixture holds the machine, and its helpers play a script and find the lit item
 * from the cell colours. The tests of menus far above the screen build a machine of their own for
 * each case and bound the work done.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "screen_cells.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/menus.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyHome;
using platform::kKeyUp;
using testing::Cells;
using testing::ColoursAt;

// Four items of 10 characters at left 5, top 3: the box covers columns 5 to
// 16 and rows 3 to 10, the items rows 6 to 9 from column 6.
constexpr int kLeft = 5;
constexpr int kTop = 3;
// Choices count from 1, so element 0 is an empty filler and choice 2 is "Pears". The padding to 10
// characters matters: the box takes its width from the first item, and the highlight is checked
// over 10 columns.
const std::vector<std::string> kItems = {"", "Apples    ", "Pears     ", "Plums     ",
                                         "Cherries  "};
constexpr int kCount = 4;
constexpr std::pair<int, int> kNormal{platform::kWhite, platform::kBlue};
constexpr std::pair<int, int> kHighlight{platform::kBlack, platform::kCyan};

class MenuTest : public ::testing::Test {
 protected:
  // Dots tell cells the menu never wrote from cells it blanked with spaces.
  MenuTest() : machine_(platform::install_headless()) { testing::FillWithDots(machine_.screen); }

  // The keys join the end of the queue, so keys a test pressed beforehand are played first. The
  // menu writes its result into the by-value parameter, which is then returned. The last key must
  // be one that ends the menu.
  float Choose(const std::vector<int>& keys, float choice, std::string_view title = "Fruit") {
    for (const int key : keys) machine_.keys.press(key);
    ChooseFromMenu(title, kItems, kCount, kLeft, kTop, kNormal.first, kNormal.second,
                   kHighlight.first, kHighlight.second, choice);
    // Fails when the menu returned before reading the whole script, for example by taking an
    // earlier key as the end.
    EXPECT_TRUE(machine_.keys.exhausted());
    return choice;
  }

  // The item shown in highlight colours; 0 when none is.
  int Highlighted() const {
    int highlighted = 0;
    for (int i = 1; i <= kCount; ++i) {
      for (int column = kLeft + 1; column <= kLeft + 10; ++column) {
        // Item rows start below the top border, title and divider: item 1 is on row 3 + 2 + 1 = 6.
        const bool lit = ColoursAt(machine_.screen, kTop + 2 + i, column) == kHighlight;
        // The first column decides whether the item counts as lit; the other nine must then agree
        // with it.
        if (column == kLeft + 1 && lit) {
          EXPECT_EQ(highlighted, 0) << "two items highlighted";
          highlighted = i;
        }
        EXPECT_EQ(lit, highlighted == i) << "item " << i << " is lit in part";
      }
    }
    return highlighted;
  }

  platform::HeadlessMachine machine_;
};

TEST_F(MenuTest, DrawsATitledBoxAsWideAsTheFirstItem) {
  EXPECT_EQ(Choose({kKeyEnter}, 2), 2);
  const std::vector<std::string> expected = {
      "....┌──────────┐.....", "....│Fruit     │.....", "....├──────────┤.....",
      "....│Apples    │.....", "....│Pears     │.....", "....│Plums     │.....",
      "....│Cherries  │.....", "....└──────────┘.....",
  };
  // Goes one row beyond the box on either side, rows 2 and 11, which must still be dots.
  for (int row = kTop - 1; row <= kTop + 8; ++row) {
    const bool inside = row >= kTop && row <= kTop + 7;
    EXPECT_EQ(Cells(machine_.screen, row, 1, 21),
              inside ? expected[static_cast<std::size_t>(row - kTop)] : std::string(21, '.'))
        << "row " << row;
  }
  EXPECT_EQ(ColoursAt(machine_.screen, kTop, kLeft), kNormal);
  EXPECT_EQ(ColoursAt(machine_.screen, kTop + 1, kLeft + 1), kNormal);
  EXPECT_EQ(ColoursAt(machine_.screen, kTop + 3, kLeft + 1), kNormal);
  EXPECT_EQ(Highlighted(), 2);
  // Enter leaves the menu drawn and the colour light grey on black.
  EXPECT_EQ(machine_.screen.foreground(), platform::kLightGrey);
  EXPECT_EQ(machine_.screen.background(), platform::kBlack);
}

struct KeysCase {
  const char* name;
  float start;
  // Played in order after the menu opens on the start value.
  std::vector<int> keys;  // ending with Enter
  float choice;
  // One for each refused key: 'a' and 'B' give 2.
  int tones;
};

// GoogleTest finds this by its name and shows the case name in messages instead of the raw bytes
// of the struct.
void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class MenuKeys : public MenuTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(MenuKeys, MoveTheHighlightAndSoundOnlyForRefusedKeys) {
  const KeysCase& c = GetParam();
  EXPECT_EQ(Choose(c.keys, c.start), c.choice);
  EXPECT_EQ(Highlighted(), static_cast<int>(c.choice));
  EXPECT_EQ(static_cast<int>(machine_.speaker.tones.size()), c.tones);
  // The extra parentheses around the expected tone are needed, as the macro would otherwise split
  // its braces at the comma.
  for (const auto& tone : machine_.speaker.tones) {
    EXPECT_EQ(tone, (platform::RecordingSpeaker::Tone{300, 0.2}));
  }
}

// clang-format off
const KeysCase kKeys[] = {
    {"StartingChoiceIsHighlighted", 3, {kKeyEnter}, 3, 0},
    {"StartingChoiceZeroBecomesOne", 0, {kKeyEnter}, 1, 0},
    {"StartingChoiceAboveCountBecomesOne", 9, {kKeyEnter}, 1, 0},
    {"DigitMovesTheHighlightAndEnterConfirms", 1, {'3', kKeyEnter}, 3, 0},
    {"DigitAboveCountDoesNothingSilently", 2, {'7', kKeyEnter}, 2, 0},
    {"ZeroIsRefusedWithTheTone", 2, {'0', kKeyEnter}, 2, 1},
    {"LetterIsRefusedWithTheTone", 2, {'a', 'B', kKeyEnter}, 2, 2},
    {"ExtendedKeyIsRefusedWithTheTone", 2, {platform::kKeyPgDn, kKeyEnter}, 2, 1},
    {"UpOnTheFirstItemDoesNothingSilently", 1, {kKeyUp, kKeyEnter}, 1, 0},
    {"DownOnTheLastItemDoesNothingSilently", 4, {kKeyDown, kKeyEnter}, 4, 0},
    {"DownAndUpStepByOne", 1, {kKeyDown, kKeyDown, kKeyUp, kKeyDown, kKeyDown, kKeyEnter}, 4, 0},
    {"HomeAndEndGoToTheEnds", 2, {kKeyEnd, kKeyEnter}, 4, 0},
    {"HomeGoesToTheFirst", 3, {kKeyHome, kKeyEnter}, 1, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Keys, MenuKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, EscReturnsZeroAndBlanksTheAreaInLightGreyOnBlack) {
  EXPECT_EQ(Choose({kKeyDown, kKeyEsc}, 1), 0);
  for (int row = kTop; row <= kTop + 7; ++row) {
    // Four dots, twelve blanks for columns 5 to 16, then five dots: the borders are cleared too,
    // and nothing beside them.
    EXPECT_EQ(Cells(machine_.screen, row, 1, 21), ".... " + std::string(11, ' ') + ".....")
        << "row " << row;
    for (int column = kLeft; column <= kLeft + 11; ++column) {
      EXPECT_EQ(ColoursAt(machine_.screen, row, column), std::pair(7, 0));
    }
  }
  // The row just under the box keeps its dots.
  EXPECT_EQ(Cells(machine_.screen, kTop + 8, 1, 21), std::string(21, '.'));
  EXPECT_EQ(machine_.screen.foreground(), platform::kLightGrey);
  EXPECT_EQ(machine_.screen.background(), platform::kBlack);
}

// Time without a key (the script's idle entries) passes in a wait without a
// limit: the menu sleeps until a key comes instead of looking again and again.
TEST_F(MenuTest, WaitsThroughTimeWithoutAKeyWithoutLooking) {
  // Choose adds Enter at the end, so the script is idle, Down, idle, Enter, and the choice goes
  // from 1 to 2.
  machine_.keys.idle(3).press(kKeyDown).idle(2);
  EXPECT_EQ(Choose({kKeyEnter}, 1), 2);
  EXPECT_EQ(machine_.keys.idle_reads(), 0);
  EXPECT_EQ(Highlighted(), 2);
}

TEST_F(MenuTest, ALongTitleRunsOverTheRightSide) {
  Choose({kKeyEnter}, 1, "Fruit of the season");
  // The 19 characters fill columns 6 to 24, replacing the right border at column 16; the two dots
  // after them are untouched.
  EXPECT_EQ(Cells(machine_.screen, kTop + 1, kLeft, 22), "│Fruit of the season..");
}

TEST_F(MenuTest, AMenuReachingPastTheScreenIsCutAndDoesNotWrap) {
  // Choose always draws at kLeft and kTop, so this test queues its key and makes the call itself.
  machine_.keys.press(kKeyEsc);
  float choice = 1;
  ChooseFromMenu("Fruit", kItems, kCount, 75, 20, kNormal.first, kNormal.second, kHighlight.first,
                 kHighlight.second, choice);
  // Columns 70 to 74 keep their dots, and only the six box columns from 75 to 80 are blanked.
  EXPECT_EQ(Cells(machine_.screen, 23, 70, 11), ".....      ");
  // Output running on past column 80 would show up at the start of the next row.
  for (int row = 21; row <= 25; ++row) {
    EXPECT_EQ(Cells(machine_.screen, row, 1, 5), ".....") << "row " << row;
  }
}

}  // namespace
}  // namespace kalvent::toolkit

namespace kalvent::toolkit {
namespace {

// Both are floats, so a case can hold infinity and values beyond the range of int.
struct FarMenuCase {
  float top;
  float count;
};

// A menu whose top lies far above the screen, with a count of any size,
// passes only the rows on the screen: its work is the screen's, not the
// count's, and Esc still clears and returns 0.
TEST(FarMenu, WorkIsBoundedByTheScreen) {
  const float infinity = std::numeric_limits<float>::infinity();
  const std::vector<FarMenuCase> cases = {
      {-1e30f, infinity}, {-1e30f, 1e30f}, {-2147483648.0f, infinity}, {-5e9f, 6e9f}};
  for (const FarMenuCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.count));
    platform::HeadlessMachine machine = platform::install_headless();
    // End asks for the last item, so the jump to a huge or infinite count has to stay within the
    // work limit as well.
    machine.keys.press(platform::kKeyEnd);
    machine.keys.press(platform::kKeyEsc);
    const std::vector<std::string> items = {"", "Apple ", "Banana"};
    float choice = 1;
    ChooseFromMenu("Fruit", items, c.count, 5, c.top, 15, 1, 0, 7, choice);
    EXPECT_EQ(choice, 0);
    EXPECT_LT(machine.screen.work_done(), 100'000u);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
