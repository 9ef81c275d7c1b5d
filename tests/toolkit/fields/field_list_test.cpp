/*
 * Runs the form of stacked fields with scripted keys on a headless machine and checks what it
 * hands back through its arguments: row, width, count, kind and the array of values. Run() wraps
 * one call: it queues the keys, puts the unused entry in front, edits, and takes that entry off
 * again. Two parameterised suites cover key sequences and field kinds; the single tests look at
 * cells, colours, the growth of the array and a form that leaves at the top.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "field_keys.h"
#include "screen_cells.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/fields.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyF1;
using platform::kKeyRight;
using platform::kKeyTab;
using platform::kKeyUp;
using testing::Cells;
using testing::Input;

// The first cell of the field's text; the opening bracket stands one column to the left, at 19.
constexpr int kColumn = 20;
constexpr int kRow = 10;

struct FormCase {
  const char* name;
  // 1 is text, 2 whole numbers, 3 decimals, 4 dates and 5 times; the other values tried here are
  // taken as text.
  float kind;
  float width;
  float last_field;
  std::vector<std::string> values;  // from index 1; count on entry is their number
  std::vector<Input> inputs;
  // Esc or a blank field in slot n gives n - 1. Moving past the last field gives the slot moved
  // to: with last field 2, filling both gives 3.
  float count_after;
  // Enter on a blank field still steps down before the form ends, so ending in field 2 that way
  // gives 2, while Esc there gives 1.
  int rows_down;  // row on return minus the starting row
  std::vector<std::string> values_after;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class FieldListTest : public ::testing::Test {
 protected:
  FieldListTest() : machine_(platform::install_headless()) {}

  struct Result {
    float row;
    float width;
    float count;
    float kind;
    std::vector<std::string> values;
  };

  Result Run(float kind, float width, float last_field, std::vector<std::string> entries,
             const std::vector<Input>& inputs) {
    testing::Script(machine_.keys, inputs);
    entries.insert(entries.begin(), "");  // index 0 is unused
    // Braced initialisers are evaluated left to right, so the size is read before the vector is
    // moved into the last member. The count leaves out the unused entry.
    Result result{kRow, width, static_cast<float>(entries.size() - 1), kind, std::move(entries)};
    // Row, width, count, values and kind are changed in place, which is why they are passed as
    // members of the result.
    EditFieldList(kColumn, result.row, result.width, last_field, result.count, result.values,
                  result.kind);
    EXPECT_TRUE(machine_.keys.exhausted()) << "the form ended before its last key";
    // Without the unused entry the values line up with the tables, which start at field 1.
    result.values.erase(result.values.begin());
    return result;
  }

  // Field row r of the form as a user sees it, brackets included.
  std::string Slot(int r, int width) const {
    return Cells(machine_.screen, kRow + r - 1, kColumn - 1, width + 2);
  }

  platform::HeadlessMachine machine_;
};

class FormRuns : public FieldListTest, public ::testing::WithParamInterface<FormCase> {};

// In the first case "Anna" and Enter fill field 1, and Enter on the blank field 2 ends the form:
// count 1, two rows down. The array then holds both visited fields, padded to the width of 8.
TEST_P(FormRuns, EndWithCountRowAndEntries) {
  const FormCase& c = GetParam();
  const Result result = Run(c.kind, c.width, c.last_field, c.values, c.inputs);
  EXPECT_EQ(result.count, c.count_after);
  EXPECT_EQ(result.row, kRow + c.rows_down);
  EXPECT_EQ(result.values, c.values_after);
  testing::ExpectOneKeyTonePerPress(machine_.speaker, c.inputs);
}

// clang-format off
const FormCase kFormRuns[] = {
    {"NameThenEnterOnAnEmptyFieldEnds", 1, 8, 10, {}, {"Anna", kKeyEnter, kKeyEnter},
     1, 2, {"Anna    ", "        "}},
    {"EnterOnTheBlankFieldAfterThreeEntriesEnds", 1, 4, 10, {"ab", "cd", "ef"},
     {kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 3, 4, {"ab  ", "cd  ", "ef  ", "    "}},
    {"EscInFieldTwoKeepsOneWhateverItHolds", 1, 4, 10, {"ab", "cd"}, {kKeyEnter, "x", kKeyEsc},
     1, 1, {"ab  ", "xd  "}},
    {"UpInFieldOneEndsAboveTheStart", 1, 4, 10, {"ab"}, {kKeyUp}, 0, -1, {"ab  "}},
    {"UpFromAnEmptyFieldIsAllowed", 1, 4, 10, {"ab"}, {kKeyDown, kKeyUp, kKeyEsc}, 0, 0,
     {"ab  ", "    "}},
    {"LastFieldTwoEndsAfterAFilledFieldTwo", 1, 4, 2, {}, {"a", kKeyEnter, "b", kKeyEnter}, 3, 2,
     {"a   ", "b   "}},
    {"F1InATextFieldStepsDownOnceAndEnds", 1, 4, 10, {}, {"x", kKeyF1}, 2, 1, {"x   "}},
    {"RightOnTheLastPositionVisitsTheFieldAgainFromItsStart", 1, 4, 10, {"ab"},
     {kKeyEnd, kKeyRight, "z", kKeyEnter, kKeyEnter}, 1, 2, {"zb  ", "    "}},
    {"WholeNumbersKeepTheirTypedText", 2, 5, 10, {}, {"12", kKeyEnter, kKeyEnter}, 1, 2,
     {"12   ", "     "}},
    {"DecimalsTakeThePoint", 3, 5, 10, {}, {"1.5", kKeyEnter, kKeyDown}, 1, 2,
     {"1.5  ", "     "}},
    {"AZeroDateEndsTheList", 4, 8, 10, {"12-05-97"},
     {kKeyEnter, kKeyEnter, kKeyEnter, "000000"}, 1, 2, {"12-05-97", "00-00-00"}},
    {"ABlankDateLeftWithDownEndsTheList", 4, 8, 10, {"12-05-97"}, {kKeyDown, kKeyDown}, 1, 2,
     {"12-05-97", "00-00-00"}},
    {"ADateOfDayOneDoesNotEndTheList", 4, 8, 10, {}, {"000001", kKeyEsc}, 1, 1,
     {"00-00-01", "  -  -  "}},
    {"ATimeOfZerosEndsTheList", 5, 8, 10, {}, {"000000"}, 0, 1, {"00:00:00"}},
    {"KindZeroIsText", 0, 4, 10, {}, {"a-b", kKeyEnter, kKeyEnter}, 1, 2, {"a-b ", "    "}},
    {"KindSevenIsText", 7, 4, 10, {}, {"a", kKeyEsc}, 0, 0, {"a   "}},
    // Tab hands back 9 from field 11: the field number falls two behind the
    // slot, and the form ends when the slot passes the last field instead of
    // editing a row below it. Found by the field editor fuzzer.
    {"AFieldNumberBehindItsSlotEndsPastTheLastField", 1, 1, 11,
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
     {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
      kKeyDown, kKeyTab, kKeyDown, kKeyDown},
     12, 11, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Keys, FormRuns, ::testing::ValuesIn(kFormRuns),
                         [](const auto& info) { return std::string(info.param.name); });

struct KindCase {
  float kind;
  float width;
  float kind_after;
  float width_after;
};

class FormKinds : public FieldListTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FormKinds, UnknownKindsBecomeTextAndDatesAndTimesAreEightWide) {
  const KindCase& c = GetParam();
  // Esc as the first key leaves the form at once, so kind and width show just what the form made
  // of its arguments.
  const Result result = Run(c.kind, c.width, 10, {}, {kKeyEsc});
  EXPECT_EQ(result.kind, c.kind_after);
  EXPECT_EQ(result.width, c.width_after);
  // The brackets must follow the corrected width: a date asked for at 12 becomes 8 wide and has
  // them at columns 19 and 28.
  const auto width = static_cast<int>(c.width_after);
  EXPECT_EQ(Cells(machine_.screen, kRow, kColumn - 1, 1), "[");
  EXPECT_EQ(Cells(machine_.screen, kRow, kColumn + width, 1), "]");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormKinds,
                         ::testing::Values(KindCase{0, 5, 1, 5}, KindCase{7, 5, 1, 5},
                                           KindCase{-2, 3, 1, 3}, KindCase{2, 6, 2, 6},
                                           KindCase{3, 6, 3, 6}, KindCase{4, 12, 4, 8},
                                           KindCase{5, 3, 5, 8}));

TEST_F(FieldListTest, ShowsTheEntriesThereAtOnceInTheCurrentColour) {
  machine_.screen.set_colour(platform::kYellow, platform::kBlue);
  const Result result = Run(1, 6, 10, {"Anna", "Bert", "Carla"}, {kKeyEsc});
  // Esc in field 1 keeps no entries, yet the three slots drawn at the start stay on the screen.
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(Slot(1, 6), "[Anna  ]");
  EXPECT_EQ(Slot(2, 6), "[Bert  ]");
  EXPECT_EQ(Slot(3, 6), "[Carla ]");
  // There is no fourth entry and the cursor did not get there, so even the brackets are missing.
  EXPECT_EQ(Slot(4, 6), "        ");
  // The pair is foreground and background, 14 for yellow and 1 for blue. The third slot was not
  // visited, so its colour comes from the first showing of the form.
  EXPECT_EQ(testing::ColoursAt(machine_.screen, kRow + 2, kColumn - 1), std::pair(14, 1));
  EXPECT_EQ(testing::ColoursAt(machine_.screen, kRow + 2, kColumn + 4), std::pair(14, 1));
}

TEST_F(FieldListTest, ANumberShowsItsValueInTheSlotAfterItsVisit) {
  Run(2, 6, 10, {}, {"042", kKeyEnter, kKeyEsc});
  // The slot shows the value, 42 set to the right in six cells, not the "042" that was typed.
  EXPECT_EQ(Slot(1, 6), "[    42]");
}

TEST_F(FieldListTest, TheValueArrayGrowsAsTheCursorReachesNewFields) {
  // Count 3 with one entry in the array: the missing ones show as empty slots.
  testing::Script(machine_.keys, {kKeyDown, "b", kKeyDown, "c", kKeyDown, "d", kKeyEsc});
  // Called directly, because Run() takes the count from the number of entries and could not pass 3
  // with just one there.
  std::vector<std::string> values = {"", "a"};
  float row = kRow;
  float width = 2;
  float count = 3;
  float kind = 1;
  EditFieldList(kColumn, row, width, 10, count, values, kind);
  EXPECT_EQ(count, 3);
  // Each Down adds the next field, and each visited entry is padded to the width of 2. Esc in
  // field 4 leaves the count at 3, but the fourth entry stays in the array.
  EXPECT_EQ(values, (std::vector<std::string>{"", "a ", "b ", "c ", "d "}));
}

TEST_F(FieldListTest, AFormThatStepsAboveFieldOneEndsThere) {
  // F1 hands back 315, which a last field of 400 lets through; from then on
  // the field number runs ahead of the index, and two Ups would reach index
  // 0 with the field number still 313: the form ends instead of editing it.
  const Result result = Run(1, 4, 400, {"ab"}, {kKeyF1, kKeyUp, kKeyUp});
  EXPECT_EQ(result.count, 0);
  // F1 goes one row down and the two Ups go two rows up, which ends one above the start.
  EXPECT_EQ(result.row, kRow - 1);
  EXPECT_EQ(result.values, (std::vector<std::string>{"ab  ", "    "}));
}

}  // namespace
}  // namespace kalvent::toolkit
