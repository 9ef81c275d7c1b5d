/*
 * Drives the date and time field editors with scripted keys on a headless machine, then checks the
 * text, the field number handed back, the cells on the screen and the key tones. A table of cases
 * runs through one parameterised test that picks the editor by kind; two single tests queue their
 * keys themselves. Keys have to be queued before the edit is called, because the call returns only
 * once the edit has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "field_keys.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/fields.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyBackspace;
using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyHome;
using platform::kKeyIns;
using platform::kKeyLeft;
using platform::kKeyRight;
using platform::kKeyUp;
using testing::Input;

// Column and row count from 1, as the editors take them; the screen's own reads count from 0, so
// the checks below subtract 1.
constexpr int kColumn = 30;
constexpr int kRow = 12;

enum class Kind { kDate, kTime };

struct GroupsCase {
  const char* name;
  Kind kind;
  std::string text;
  std::vector<Input> inputs;
  std::string edited;
  // 5 is one field on, 3 one back and 4 no change; Esc gives -1 and Ins -2.
  float field_number_after;  // from 4
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const GroupsCase& c, std::ostream* out) { *out << c.name; }

void Edit(Kind kind, std::string& text, float& field_number) {
  if (kind == Kind::kDate) {
    EditDateField(kColumn, kRow, text, field_number);
  } else {
    EditTimeField(kColumn, kRow, text, field_number);
  }
}

class DateTimeFieldTest : public ::testing::Test {
 protected:
  DateTimeFieldTest() : machine_(platform::install_headless()) {}
  // A recorder is a local of its test and already gone here, so its pointer must not stay with the
  // screen.
  ~DateTimeFieldTest() override { machine_.screen.set_listener(nullptr); }
  std::string OnScreen(int length) const {
    return machine_.screen.row_text(kRow - 1).substr(kColumn - 1, static_cast<std::size_t>(length));
  }
  platform::HeadlessMachine machine_;
};

class GroupEdits : public DateTimeFieldTest, public ::testing::WithParamInterface<GroupsCase> {};

// Positions 3 and 6 hold the separators and are stepped over. In the case that puts the caller's
// group back, four Rights go to 2, 4, 5 and 7, two Backspaces blank the 05 from 5 to 4, Enter
// restores it and moves on, and 98 fills the last group and ends the edit with 5.
TEST_P(GroupEdits, GiveTextAndFieldNumberAndATonePerKey) {
  const GroupsCase& c = GetParam();
  testing::Script(machine_.keys, c.inputs);
  std::string text = c.text;
  float field_number = 4;
  Edit(c.kind, text, field_number);

  // Keys left over mean that an earlier key than the scripted last one ended the edit.
  EXPECT_TRUE(machine_.keys.exhausted()) << "the edit ended before its last key";
  EXPECT_EQ(text, c.edited);
  EXPECT_EQ(field_number, c.field_number_after);
  // The field is eight cells wide: "12-05-97AB" keeps its tail in the string, but only "12-05-97"
  // is compared here.
  EXPECT_EQ(OnScreen(8), c.edited.substr(0, 8));
  testing::ExpectOneKeyTonePerPress(machine_.speaker, c.inputs);
}

// clang-format off
const GroupsCase kGroupEdits[] = {
    {"EmptyTextBecomesBlankGroupsEvenAfterEsc", Kind::kDate, "", {kKeyEsc}, "  -  -  ", -1},
    {"ShortTextIsDroppedNotPadded", Kind::kDate, "12-05", {kKeyEsc}, "  -  -  ", -1},
    {"SixDigitsFillTheGroupsAndEnd", Kind::kDate, "", {"120597"}, "12-05-97", 5},
    {"TimeHasColons", Kind::kTime, "", {"235959"}, "23:59:59", 5},
    {"OutOfRangeDateIsKeptAsTyped", Kind::kDate, "", {"311399"}, "31-13-99", 5},
    {"OutOfRangeTimeIsKeptAsTyped", Kind::kTime, "", {"2561", kKeyEsc}, "25:61:  ", -1},
    {"DownTurnsBlanksIntoZeros", Kind::kDate, "", {"1", kKeyDown}, "10-00-00", 5},
    {"UpTurnsBlanksIntoZeros", Kind::kTime, "", {kKeyUp}, "00:00:00", 3},
    {"EnterPutsTheCallersGroupBackOverABlankOne", Kind::kDate, "12-05-97",
     {kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyBackspace, kKeyBackspace, kKeyEnter, "98"},
     "12-05-98", 5},
    {"EnterOnBlankGroupsWithAnEmptyStartMovesOn", Kind::kDate, "",
     {kKeyEnter, kKeyEnter, "12"}, "  -  -12", 5},
    {"EnterPutsBackAZeroGroup", Kind::kDate, "12-05-97", {"00", kKeyLeft, kKeyEnter, kKeyEsc}, "12-05-97", -1},
    {"EnterKeepsAGroupWithAValue", Kind::kDate, "12-05-97", {"3", kKeyEnter, kKeyEsc}, "32-05-97", -1},
    {"EnterInTheLastGroupEnds", Kind::kDate, "12-05-97", {kKeyEnd, kKeyEnter}, "12-05-97", 5},
    {"BackspaceStepsOverTheSeparator", Kind::kDate, "12-05-97",
     {kKeyRight, kKeyRight, kKeyBackspace, "3", kKeyEsc}, "13-05-97", -1},
    {"BackspaceOnPositionOneDoesNothing", Kind::kDate, "12-05-97",
     {kKeyBackspace, "9", kKeyEsc}, "92-05-97", -1},
    {"LeftStepsOverTheSeparator", Kind::kTime, "12:05:97",
     {kKeyRight, kKeyRight, kKeyLeft, "0", kKeyEsc}, "10:05:97", -1},
    {"HomeGoesToPositionOne", Kind::kDate, "12-05-97", {kKeyEnd, kKeyHome, "3", kKeyEsc}, "32-05-97", -1},
    {"RightOnPositionEightKeepsTextAndFieldNumber", Kind::kDate, "12-05-97", {kKeyEnd, kKeyRight},
     "12-05-97", 4},
    {"TenCharactersKeepTheirTail", Kind::kDate, "12-05-97AB", {"1", kKeyEnd, kKeyRight}, "12-05-97AB"
     , 4},
    {"InsGivesMinusTwoAndKeepsBlanks", Kind::kDate, "", {"1", kKeyIns}, "1 -  -  ", -2},
    {"EscGivesMinusOneAndKeepsBlanks", Kind::kTime, "", {"1", kKeyEsc}, "1 :  :  ", -1},
    {"LettersSignsAndOtherKeysAreIgnored", Kind::kDate, "",
     {"a-+:", platform::kKeyF1, platform::kKeyDel, platform::kKeyTab, kKeyEsc}, "  -  -  ", -1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Keys, GroupEdits, ::testing::ValuesIn(kGroupEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Which cells of the field ever showed the cursor mark.
struct MarkRecorder : platform::ScreenListener {
  explicit MarkRecorder(const platform::TextScreen& screen) : screen(screen) {}
  // Flags are set and not cleared again, so a mark shown in a single write is still known at the
  // end.
  void screen_written() override {
    for (int pos = 1; pos <= 8; ++pos) {
      if (screen.char_at(kColumn + pos - 2, kRow - 1) == static_cast<unsigned char>(kCursorMark)) {
        marked[static_cast<std::size_t>(pos)] = true;
      }
    }
  }
  const platform::TextScreen& screen;
  // Nine flags let the position be the index; index 0 stays false.
  std::vector<bool> marked = std::vector<bool>(9, false);
};

TEST_F(DateTimeFieldTest, TheCursorNeverRestsOnASeparator) {
  MarkRecorder marks(machine_.screen);
  machine_.screen.set_listener(&marks);
  // The keys cross the separators both ways: Right goes to 2 and 4, Left back to 2 and 1, End to
  // 8, Left to 7 and 5, Backspace to 4. Home and six digits then run through the whole field.
  machine_.keys.press(kKeyRight).press(kKeyRight).press(kKeyLeft).press(kKeyLeft);
  machine_.keys.press(kKeyEnd).press(kKeyLeft).press(kKeyLeft).press(kKeyBackspace);
  machine_.keys.press(kKeyHome).type("123456");
  std::string text;
  float field_number = 1;
  EditDateField(kColumn, kRow, text, field_number);
  EXPECT_EQ(text, "12-34-56");
  const std::vector<bool> expected = {false, true, true, false, true, true, false, true, true};
  EXPECT_EQ(marks.marked, expected);
}

TEST_F(DateTimeFieldTest, ALongTextShowsWholeOnceAndTheFieldShowsEight) {
  machine_.keys.press(kKeyEsc);
  std::string text = "12-05-97AB";
  float field_number = 1;
  EditDateField(kColumn, kRow, text, field_number);
  // Eight cells of the field, then the "AB" left standing from the first showing of the text, then
  // a blank.
  EXPECT_EQ(OnScreen(11), "12-05-97AB ");
}

}  // namespace
}  // namespace kalvent::toolkit
