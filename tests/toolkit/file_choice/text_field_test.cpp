#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "field_keys.h"
#include "platform/terminal/key_decoder.h"
#include "screen_cells.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyBackspace;
using platform::kKeyDel;
using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyHome;
using platform::kKeyLeft;
using platform::kKeyRight;
using platform::kKeyTab;
using platform::kKeyUp;

// The remover's field: 8 characters at row 7, column 22.
constexpr int kColumn = 22;
constexpr int kRow = 7;

using testing::Input;

struct EditCase {
  const char* name;
  std::string text;
  int width;
  float field_number;
  std::vector<Input> inputs;
  std::string edited;
  float field_number_after;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class TextFieldTest : public ::testing::Test {
 protected:
  TextFieldTest() : machine_(platform::install_headless()) {
    machine_.screen.set_colour(platform::kBlack, platform::kLightGrey);
  }
  ~TextFieldTest() override { machine_.screen.set_listener(nullptr); }

  void Script(const std::vector<Input>& inputs) { testing::Script(machine_.keys, inputs); }

  std::string FieldOnScreen(int width) const {
    return machine_.screen.row_text(kRow - 1).substr(kColumn - 1, static_cast<std::size_t>(width));
  }

  platform::HeadlessMachine machine_;
};

class TextFieldEdits : public TextFieldTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextFieldEdits, GivesTextAndFieldNumberAndATonePerKey) {
  const EditCase& c = GetParam();
  Script(c.inputs);
  std::string text = c.text;
  float field_number = c.field_number;
  EditTextField(kColumn, kRow, c.width, text, field_number);

  EXPECT_TRUE(machine_.keys.exhausted()) << "the edit ended before its last key";
  EXPECT_EQ(text, c.edited);
  EXPECT_EQ(field_number, c.field_number_after);
  EXPECT_EQ(FieldOnScreen(c.width), c.edited);
  testing::ExpectOneKeyTonePerPress(machine_.speaker, c.inputs);
}

// name, text, width, field number, keys; edited text, field number after.
// clang-format off
const EditCase kEdits[] = {
    {"ThreeLettersThenEnter", "", 8, 0, {"abc", kKeyEnter}, "abc     ", 1},
    {"DownGoesOneOn", "", 8, 3, {"x", kKeyDown}, "x       ", 4},
    {"UpGoesOneBack", "", 8, 3, {kKeyUp}, "        ", 2},
    {"TypingFullEndsWithoutEnter", "", 8, 0, {"ABCDEFGH"}, "ABCDEFGH", 1},
    {"RightOnLastPositionKeepsFieldNumber", "", 8, 4, {kKeyEnd, kKeyRight}, "        ", 4},
    {"RightWalksToTheEnd", "", 8, 4,
     {kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight},
     "        ", 4},
    {"RightOnlyMovesBeforeTheEnd", "", 8, 0, {kKeyRight, kKeyRight, "z", kKeyEnter}, "  z     ", 1},
    {"EndThenBackspaceBlanksPositionSeven", "ABCDEFGH", 8, 0,
     {kKeyEnd, kKeyBackspace, kKeyEnter}, "ABCDEF H", 1},
    {"BackspaceLeavesCursorOnBlankedPosition", "ABCDEFGH", 8, 0,
     {kKeyEnd, kKeyBackspace, "x", kKeyEnter}, "ABCDEFxH", 1},
    {"BackspaceOnFirstPositionDoesNothing", "ABCD", 8, 0, {kKeyBackspace, kKeyEnter}, "ABCD    ", 1},
    {"BackspaceDoesNotShift", "ABCD", 8, 0,
     {kKeyRight, kKeyRight, kKeyBackspace, kKeyEnter}, "A CD    ", 1},
    {"TypingOverwrites", "ABCDEFGH", 8, 0, {"xy", kKeyEnter}, "xyCDEFGH", 1},
    {"TypingIntoLastPositionEnds", "ABCDEFGH", 8, 2, {kKeyEnd, "z"}, "ABCDEFGz", 3},
    {"EndGoesToLastPositionNotEndOfText", "AB", 8, 0, {kKeyEnd, "q"}, "AB     q", 1},
    {"HomeGoesToFirstPosition", "ABCD", 8, 0,
     {kKeyRight, kKeyRight, kKeyHome, "x", kKeyEnter}, "xBCD    ", 1},
    {"LeftStopsAtFirstPosition", "ABCD", 8, 0,
     {kKeyLeft, kKeyRight, kKeyLeft, kKeyLeft, "x", kKeyEnter}, "xBCD    ", 1},
    {"EscGivesMinusOneAndKeepsTyping", "", 8, 5, {"ab", kKeyEsc}, "ab      ", -1},
    {"TildeIsHandedBack", "", 8, 5, {"a~"}, "a       ", 126},
    {"TabIsHandedBack", "", 8, 5, {kKeyTab}, "        ", 9},
    {"DelIsHandedBack", "", 8, 5, {kKeyDel}, "        ", 339},
    {"OpenBraceIsHandedBack", "", 8, 5, {"{"}, "        ", 123},
    {"CodeAbove127IsHandedBack", "", 8, 5, {0x81}, "        ", 0x81},
    {"FunctionKeyIsHandedBack", "", 8, 5, {platform::kKeyF1}, "        ", 315},
    {"PgDnIsHandedBack", "", 8, 5, {platform::kKeyPgDn}, "        ", 337},
    {"AltXIsHandedBack", "", 8, 5, {"ab", platform::alt_key('X')}, "ab      ", 301},
    {"AltZeroIsHandedBack", "", 8, 5, {platform::kKeyAlt0}, "        ", 385},
    {"ShiftF5IsHandedBack", "", 8, 5, {platform::function_key(5, platform::Held::kShift)},
     "        ", 344},
    {"CtrlF12IsHandedBack", "", 8, 5, {platform::kKeyCtrlF12}, "        ", 394},
    {"SpaceAndLowerZAreTyped", "ABCD", 8, 0, {" z", kKeyEnter}, " zCD    ", 1},
    {"LongTextIsCutToWidth", "ABCDEFGHIJKL", 8, 0, {kKeyEnter}, "ABCDEFGH", 1},
    {"TextIsPaddedEvenWhenUnchanged", "AB", 8, 0, {kKeyEsc}, "AB      ", -1},
    {"WidthZeroReturnsAtOnce", "ABC", 0, 7, {}, "", 7},
    {"WidthOneTypedFull", "", 1, 0, {"q"}, "q", 1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Keys, TextFieldEdits, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// What a terminal sends, decoded as the terminal keyboard decodes it: Esc
// with a letter at once is Alt with the letter, not an Esc that abandons
// the field.
TEST_F(TextFieldTest, TerminalBytesEndTheEditAsTheirKeys) {
  struct Case {
    std::string_view bytes;
    float field_number_after;
  };
  const Case cases[] = {
      {"ab\x1bx", 301},       // M-x
      {"ab\x1b[15;2~", 344},  // Shift-F5
      {"ab\x1b[21;3~", 369},  // Alt-F10
      {"ab\x1b", -1},         // Esc alone
  };
  for (const Case& c : cases) {
    platform::KeyDecoder decoder;
    std::vector<int> keys;
    const platform::KeyDecoder::Clock::time_point now{};
    for (const char byte : c.bytes) decoder.feed(static_cast<unsigned char>(byte), now, keys);
    decoder.idle(now + platform::KeyDecoder::kDefaultEscTimeout, keys);
    for (const int key : keys) machine_.keys.press(key);
    std::string text;
    float field_number = 5;
    EditTextField(kColumn, kRow, 8, text, field_number);
    const std::string bytes = ::testing::PrintToString(std::string(c.bytes));
    EXPECT_TRUE(machine_.keys.exhausted()) << bytes;
    EXPECT_EQ(text, "ab      ") << bytes;
    EXPECT_EQ(field_number, c.field_number_after) << bytes;
  }
}

TEST_F(TextFieldTest, DrawsInTheCurrentColourAndLeavesItAlone) {
  machine_.keys.type("ab").press(kKeyEnter);
  std::string text;
  float field_number = 0;
  EditTextField(kColumn, kRow, 8, text, field_number);
  const auto black_on_grey = platform::make_attribute(platform::kBlack, platform::kLightGrey);
  for (int x = kColumn - 1; x < kColumn - 1 + 8; ++x) {
    EXPECT_EQ(machine_.screen.attribute_at(x, kRow - 1), black_on_grey);
  }
  EXPECT_EQ(machine_.screen.attribute_at(kColumn - 2, kRow - 1), 0x07);
  EXPECT_EQ(machine_.screen.attribute_at(kColumn + 7, kRow - 1), 0x07);
  EXPECT_EQ(machine_.screen.foreground(), platform::kBlack);
  EXPECT_EQ(machine_.screen.background(), platform::kLightGrey);
  // The field is written as a line: the cursor ends at column 1 of the next row.
  EXPECT_EQ(machine_.screen.row(), kRow + 1);
  EXPECT_EQ(machine_.screen.column(), 1);
}

TEST_F(TextFieldTest, WidthZeroReadsNoKey) {
  std::string text = "ABC";
  float field_number = 7;
  EditTextField(kColumn, kRow, 0, text, field_number);  // an empty script would throw
  EXPECT_EQ(text, "");
  EXPECT_TRUE(machine_.speaker.tones.empty());
}

// What the cursor cell held after each write to the screen.
struct CellRecorder : platform::ScreenListener {
  CellRecorder(const platform::TextScreen& screen, int row, int column)
      : screen(screen), x(column - 1), y(row - 1) {}
  void screen_written() override { seen.push_back(static_cast<char>(screen.char_at(x, y))); }
  int marks() const { return static_cast<int>(std::count(seen.begin(), seen.end(), kCursorMark)); }
  const platform::TextScreen& screen;
  int x;
  int y;
  std::string seen;
};

TEST_F(TextFieldTest, CursorCellFlickersBetweenMarkAndCharacterWhileWaiting) {
  CellRecorder cell(machine_.screen, kRow, kColumn);
  machine_.screen.set_listener(&cell);
  machine_.keys.idle(3).press(kKeyEsc);
  std::string text = "AB";
  float field_number = 0;
  EditTextField(kColumn, kRow, 8, text, field_number);

  EXPECT_EQ(machine_.keys.idle_reads(), 3);
  // The field, then one mark and the character again for each of the four
  // passes (three empty reads and the one that found Esc), then the field.
  EXPECT_EQ(cell.seen,
            "A\xFE"
            "A\xFE"
            "A\xFE"
            "A\xFE"
            "AA");
  EXPECT_EQ(machine_.screen.char_at(kColumn - 1, kRow - 1), 'A');
  // A display sees the mark as the cell's other face.
  ASSERT_TRUE(machine_.screen.changes().changed[(kRow - 1) * 80 + kColumn - 1]);
  EXPECT_EQ(machine_.screen.changes().previous[(kRow - 1) * 80 + kColumn - 1] & 0xFF, 0xFE);
}

TEST_F(TextFieldTest, MarkFollowsTheCursorPosition) {
  CellRecorder second(machine_.screen, kRow, kColumn + 1);
  machine_.screen.set_listener(&second);
  machine_.keys.press(kKeyRight).idle(2).press('x').press(kKeyEnter);
  std::string text = "AB";
  float field_number = 0;
  EditTextField(kColumn, kRow, 8, text, field_number);
  // Position 2's cell: untouched through the field drawn, the one-pass wait on
  // position 1 and the redraw; then three passes of mark and "B"; then "x",
  // which stays through the wait on position 3 and the last redraw.
  const std::string on_position_1 = "BBBB";
  const std::string on_position_2 =
      "\xFE"
      "B"
      "\xFE"
      "B"
      "\xFE"
      "B";
  const std::string after_typing = "xxxx";
  EXPECT_EQ(second.seen, on_position_1 + on_position_2 + after_typing);
  EXPECT_EQ(text, "Ax      ");
}

TEST_F(TextFieldTest, RoundsPositionsAndWidthHalvesToEven) {
  // 21.5 and 6.5 round to the even neighbours 22 and 6; width 2.5 to 2.
  machine_.keys.press(kKeyEnter);
  std::string text = "xyz";
  float field_number = 0;
  EditTextField(21.5, 6.5, 2.5, text, field_number);
  EXPECT_EQ(text, "xy");
  EXPECT_EQ(machine_.screen.row_text(5).substr(20, 4), " xy ");
}

TEST_F(TextFieldTest, AFieldPastTheRightEdgeIsCutAndNothingWraps) {
  testing::FillWithDots(machine_.screen);
  // Positions 6 to 8 stand in columns 81 to 83: their cursor marks are not written either.
  machine_.keys.press(kKeyEnd).type("z");
  std::string text = "ABCDEFG";
  float field_number = 0;
  EditTextField(76, kRow, 8, text, field_number);
  EXPECT_EQ(text, "ABCDEFGz");
  EXPECT_EQ(field_number, 1);
  EXPECT_EQ(testing::Cells(machine_.screen, kRow, 71, 10), ".....ABCDE");
  EXPECT_EQ(testing::Cells(machine_.screen, kRow + 1, 1, 80), std::string(80, '.'));
}

}  // namespace
}  // namespace kalvent::toolkit
