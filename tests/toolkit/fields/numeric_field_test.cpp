/*
 * Checks the whole-number and decimal field editors, which share their layout but differ in the
 * keys they take. The decimal one accepts a point and ignores PgDn, Ins, Del and F1; the
 * whole-number one refuses the point and hands those four back through the field number. While the
 * edit runs the text stands at the left, and afterwards the screen shows its value at the right,
 * so text and cells are checked apart. A table covers the keys, and two single tests cover the
 * order of drawing and width 0.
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
#include <kalvent/toolkit/fields.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyDel;
using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyF1;
using platform::kKeyIns;
using platform::kKeyPgDn;
using platform::kKeyRight;
using platform::kKeyUp;
using testing::Input;

constexpr int kColumn = 40;
constexpr int kRow = 9;

enum class Kind { kInteger, kDecimal };

struct NumberCase {
  const char* name;
  Kind kind;
  std::string text;
  int width;
  std::vector<Input> inputs;
  std::string edited;
  // 5 is one field on, 3 one back, 4 no change and -1 Esc; a key handed back gives its own code,
  // such as 315 for F1.
  float field_number_after;  // from 4
  // The value rather than the text: "0.50" shows as ".5", "1.2.3" as "1.2", and a blank field as
  // "0".
  std::string shown;         // after the edit
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumericFieldTest : public ::testing::Test {
 protected:
  NumericFieldTest() : machine_(platform::install_headless()) {}
  // The screen must let go of the recorder, which was a local of the test body and no longer
  // exists.
  ~NumericFieldTest() override { machine_.screen.set_listener(nullptr); }
  std::string OnScreen(int width) const {
    return machine_.screen.row_text(kRow - 1).substr(kColumn - 1, static_cast<std::size_t>(width));
  }
  platform::HeadlessMachine machine_;
};

class NumberEdits : public NumericFieldTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberEdits, GiveTextFieldNumberValueShownAndATonePerKey) {
  const NumberCase& c = GetParam();
  testing::Script(machine_.keys, c.inputs);
  std::string text = c.text;
  float field_number = 4;
  if (c.kind == Kind::kInteger) {
    EditIntegerField(kColumn, kRow, c.width, text, field_number);
  } else {
    EditDecimalField(kColumn, kRow, c.width, text, field_number);
  }
  // An edit that stopped early would leave keys in the queue.
  EXPECT_TRUE(machine_.keys.exhausted()) << "the edit ended before its last key";
  EXPECT_EQ(text, c.edited);
  EXPECT_EQ(field_number, c.field_number_after);
  // One cell more than the width is read. For "1234567" in a field of 5 the screen must show
  // "12345" and then a blank.
  EXPECT_EQ(OnScreen(c.width + 1), c.shown + " ") << "the value stays inside the field";
  testing::ExpectOneKeyTonePerPress(machine_.speaker, c.inputs);
}

// clang-format off
const NumberCase kNumberEdits[] = {
    {"StartingTextLosesItsLeadingBlanksEvenOnEsc", Kind::kInteger, "  12", 5, {kKeyEsc},
     "12   ", -1, "   12"},
    {"LettersAndSignsAreRefusedByTheIntegerField", Kind::kInteger, "", 5, {"a-+", kKeyEnter},
     "     ", 5, "    0"},
    {"LettersAndSignsAreRefusedByTheDecimalField", Kind::kDecimal, "", 5, {"a-+", kKeyEnter},
     "     ", 5, "    0"},
    {"PointIsRefusedByTheIntegerField", Kind::kInteger, "", 5, {"1.5", kKeyEnter}, "15   ", 5,
     "   15"},
    {"PointIsTakenByTheDecimalField", Kind::kDecimal, "", 5, {"1.5", kKeyEnter}, "1.5  ", 5,
     "  1.5"},
    {"FiveDigitsEndTheEditAndFillTheField", Kind::kInteger, "", 5, {"12345"}, "12345", 5,
     "12345"},
    {"PgDnIsHandedBackByTheIntegerField", Kind::kInteger, "7", 5, {kKeyPgDn}, "7    ", 337,
     "    7"},
    {"InsIsHandedBackByTheIntegerField", Kind::kInteger, "7", 5, {kKeyIns}, "7    ", 338,
     "    7"},
    {"DelIsHandedBackByTheIntegerField", Kind::kInteger, "7", 5, {kKeyDel}, "7    ", 339,
     "    7"},
    {"F1IsHandedBackByTheIntegerField", Kind::kInteger, "7", 5, {kKeyF1}, "7    ", 315, "    7"},
    {"ControlKeysAreIgnoredByTheIntegerField", Kind::kInteger, "7", 5,
     {platform::kKeyTab, '~', 0x81, kKeyEnter}, "7    ", 5, "    7"},
    {"ExtendedKeysAreIgnoredByTheDecimalField", Kind::kDecimal, "7", 5,
     {kKeyPgDn, kKeyIns, kKeyDel, kKeyF1, platform::kKeyTab, kKeyEnter}, "7    ", 5, "    7"},
    {"SecondPointEndsTheValue", Kind::kDecimal, "1.2.3", 5, {kKeyEnter}, "1.2.3", 5, "  1.2"},
    {"RightOnTheLastPositionStillShowsTheValue", Kind::kDecimal, "42", 5, {kKeyEnd, kKeyRight},
     "42   ", 4, "   42"},
    {"ValueBelowOneHasNoLeadingZero", Kind::kDecimal, "0.50", 6, {kKeyDown}, "0.50  ", 5,
     "    .5"},
    {"BlanksAmongDigitsAreSkipped", Kind::kInteger, "1 2", 6, {kKeyUp}, "1 2   ", 3, "    12"},
    {"ACallersNegativeTextShowsItsSign", Kind::kInteger, "-3", 5, {kKeyEnter}, "-3   ", 5,
     "   -3"},
    {"LongTextIsCut", Kind::kInteger, "1234567", 5, {kKeyEnter}, "12345", 5, "12345"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Keys, NumberEdits, ::testing::ValuesIn(kNumberEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// What the field showed at each write while the edit ran.
struct FieldRecorder : platform::ScreenListener {
  explicit FieldRecorder(const platform::TextScreen& screen) : screen(screen) {}
  // Takes the field's five cells at each write, so the first and last entries are the first and
  // final looks of the field. The 5 has to match the width given to the edit.
  void screen_written() override {
    seen.push_back(screen.row_text(kRow - 1).substr(kColumn - 1, 5));
  }
  const platform::TextScreen& screen;
  std::vector<std::string> seen;
};

TEST_F(NumericFieldTest, TheTextIsLeftAlignedWhileEditingAndTheValueRightAlignedAfter) {
  FieldRecorder field(machine_.screen);
  machine_.screen.set_listener(&field);
  machine_.keys.press(kKeyEsc);
  std::string text = "  12";
  float field_number = 1;
  EditIntegerField(kColumn, kRow, 5, text, field_number);
  // An assertion that stops the test, since front() and back() are undefined on an empty vector.
  ASSERT_FALSE(field.seen.empty());
  // The leading blanks are gone by the first write, before a key has had any effect.
  EXPECT_EQ(field.seen.front(), "12   ");
  EXPECT_EQ(field.seen.back(), "   12");
}

// No key is queued, as none may be needed. The text is cut to the width, here to nothing, while
// the field number stays as it came in.
TEST_F(NumericFieldTest, WidthZeroReadsNoKeyAndShowsNothing) {
  std::string text = "12";
  float field_number = 3;
  EditDecimalField(kColumn, kRow, 0, text, field_number);
  EXPECT_EQ(text, "");
  EXPECT_EQ(field_number, 3);
  EXPECT_EQ(OnScreen(3), "   ");
}

}  // namespace
}  // namespace kalvent::toolkit
