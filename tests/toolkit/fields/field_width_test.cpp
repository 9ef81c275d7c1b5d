// Widths that hold no cell or more cells than the screen: a form of fields
// of no width returns without reading a key, and a field wider than the
// screen costs what a field of the screen's 2000 cells costs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {
namespace {

// NaN compares false with every number, so a test such as width < 1 lets it through unless the
// check is put the other way round.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct NoWidthCase {
  float kind;
  float width;
};

class FieldListOfNoWidth : public ::testing::TestWithParam<NoWidthCase> {};

// Kinds 1-3 take their width from the caller; one that rounds to 0 or below
// used to spin without reading a key.
TEST_P(FieldListOfNoWidth, ReturnsWithoutReadingAKey) {
  platform::HeadlessMachine machine = platform::install_headless();
  // The Esc is a probe that should stay in the queue: a form that reads even one key takes it, and
  // exhausted() then turns true.
  machine.keys.press(platform::kKeyEsc);
  std::vector<std::string> values = {"", "ab"};
  // These are named variables rather than literals so that the checks after the call can see
  // whether the form wrote to them.
  float row = 10;
  float width = GetParam().width;
  float count = 1;
  float kind = GetParam().kind;
  EditFieldList(20, row, width, 10, count, values, kind);
  EXPECT_FALSE(machine.keys.exhausted()) << "the form read a key";
  EXPECT_EQ(row, 10);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(kind, GetParam().kind);
}

std::vector<NoWidthCase> NoWidthCases() {
  std::vector<NoWidthCase> cases;
  for (const float kind : {1.0F, 2.0F, 3.0F}) {
    // 0.4 rounds to 0, -3 lies below it and NaN has no rounded value; with three kinds this makes
    // 12 cases.
    for (const float width : {0.0F, 0.4F, -3.0F, kNaN}) cases.push_back({kind, width});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(KindsAndWidths, FieldListOfNoWidth, ::testing::ValuesIn(NoWidthCases()),
                         [](const auto& info) {
                           // A test name may hold only letters, digits and underscores, so the
                           // sign and the decimal point are spelled out: kind 2 with width -3
                           // becomes Kind2WidthMinus3. NaN is asked about first, since it would
                           // fail both comparisons and come out as 0point4.
                           const float width = info.param.width;
                           const std::string shown = std::isnan(width) ? "NaN"
                                                     : width < 0       ? "Minus3"
                                                     : width == 0      ? "0"
                                                                       : "0point4";
                           return "Kind" + std::to_string(static_cast<int>(info.param.kind)) +
                                  "Width" + shown;
                         });

using Editor = void (*)(float, float, float, std::string&, float&);

struct WideCase {
  const char* name;
  Editor edit;
  float width;
};

struct Edited {
  std::string text;
  float field_number;
  std::string screen;
  std::uint64_t work;
};

// Runs one editor on the text "42" with a single Esc waiting, and returns all that the call left
// behind, so that two widths can be compared field by field.
Edited EditWithEsc(Editor edit, float width) {
  platform::HeadlessMachine machine = platform::install_headless();
  machine.keys.press(platform::kKeyEsc);
  Edited edited{"42", 1, {}, 0};
  // The counter is read on both sides of the call, so the cost of setting up the machine stays out
  // of the figure.
  const std::uint64_t before = machine.screen.work_done();
  edit(5, 3, width, edited.text, edited.field_number);
  edited.work = machine.screen.work_done() - before;
  EXPECT_TRUE(machine.keys.exhausted());
  const auto memory = machine.screen.memory();
  // Each cell takes two bytes of screen memory; they are copied because the next run installs its
  // machine anew.
  edited.screen = std::string(memory.begin(), memory.begin() + 2 * platform::kCells);
  return edited;
}

class FieldWiderThanTheScreen : public ::testing::TestWithParam<WideCase> {};

TEST_P(FieldWiderThanTheScreen, IsAFieldOfTheScreensCells) {
  const WideCase& c = GetParam();
  const Edited huge = EditWithEsc(c.edit, c.width);
  const Edited fitting = EditWithEsc(c.edit, static_cast<float>(platform::kCells));
  // The two characters of "42" come back filled up to the full width, which is the screen's cell
  // count and not the width asked for.
  EXPECT_EQ(huge.text.size(), static_cast<std::size_t>(platform::kCells));
  EXPECT_EQ(huge.text, fitting.text);
  EXPECT_EQ(huge.field_number, -1);
  EXPECT_EQ(huge.screen, fitting.screen);
  // Equal work shows that the width is cut before the drawing, not that surplus cells are drawn
  // and then lost.
  EXPECT_EQ(huge.work, fitting.work);
}

// An Editor pointer needs exactly this parameter list and a void result, so each field function is
// called through a wrapper of that shape.
void EditText(float column, float row, float width, std::string& text, float& field_number) {
  EditTextField(column, row, width, text, field_number);
}
void EditInteger(float column, float row, float width, std::string& text, float& field_number) {
  EditIntegerField(column, row, width, text, field_number);
}

// 2001 is the first whole width past the screen. 1e30 and infinity fit no integer type, so the
// width has to be limited while it is still a float.
INSTANTIATE_TEST_SUITE_P(
    Widths, FieldWiderThanTheScreen,
    ::testing::Values(WideCase{"TextOfInfiniteWidth", EditText, kInfinity},
                      WideCase{"TextOf1e9", EditText, 1e9F}, WideCase{"TextOf2001", EditText, 2001},
                      WideCase{"IntegerOfInfiniteWidth", EditInteger, kInfinity},
                      WideCase{"IntegerOf1e30", EditInteger, 1e30F},
                      WideCase{"IntegerOf2001", EditInteger, 2001}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalvent::toolkit
