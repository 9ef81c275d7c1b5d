#include "toolkit/graphic_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics_pixels.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace kalvent::toolkit {
namespace {

using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyF1;
using platform::kKeyHome;
using platform::kKeyUp;

// Column 10, row 5, three items of 12 characters: the frame from (67, 52)
// to (173, 130), item i on text row 6 + i with its bar from x 69 to 171.
const std::vector<std::string> kItems = {"", "First item  ", "Second item ", "Third item  "};
constexpr int kBarLeft = 69;
constexpr int kBarRight = 171;
int bar_top(int item) { return 14 * (5 + item); }

class GraphicMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.filled_box(0, 0, 639, 349, 7);  // to see what the menu touches
    screen.set_colour(15);
  }
  // Runs the menu on the scripted keys; the screen stays as it stood at the
  // wait that found the script ended.
  void run_until_keys_end(float start, std::string_view title = "Menu") {
    float choice = start;
    EXPECT_THROW(ChooseFromGraphicMenu(title, kItems, 3, 10, 5, choice), platform::ScriptExhausted);
  }
  // The items whose rows hold the bar: the bar's left column is colour 11
  // (the frame's inside is black there, and no glyph reaches it).
  std::vector<int> items_with_bar() const {
    std::vector<int> items;
    for (int i = 1; i <= 3; ++i) {
      bool whole = true;
      for (int y = bar_top(i); y < bar_top(i) + 14; ++y)
        whole = whole && screen.pixel(kBarLeft, y) == 11;
      if (whole) items.push_back(i);
    }
    return items;
  }

  platform::HeadlessMachine machine = platform::install_headless();
  platform::GraphicsScreen& screen = machine.graphics;
};

TEST_F(GraphicMenuTest, FrameSeparatorTitleItemsAndBarStandWhereTheGeometrySays) {
  run_until_keys_end(1);
  // The outline in the current colour, nothing of the menu outside it.
  for (int x = 67; x <= 173; ++x) {
    EXPECT_EQ(screen.pixel(x, 52), 15) << x;
    EXPECT_EQ(screen.pixel(x, 130), 15) << x;
    EXPECT_EQ(screen.pixel(x, 77), 15) << x;  // the separator, row 14R + 7
    EXPECT_EQ(screen.pixel(x, 51), 7) << x;
    EXPECT_EQ(screen.pixel(x, 131), 7) << x;
  }
  for (int y = 52; y <= 130; ++y) {
    EXPECT_EQ(screen.pixel(67, y), 15) << y;
    EXPECT_EQ(screen.pixel(173, y), 15) << y;
    EXPECT_EQ(screen.pixel(66, y), 7) << y;
    EXPECT_EQ(screen.pixel(174, y), 7) << y;
  }
  // The bar on item 1 covers x 69 to 171 and y 84 to 97, exactly.
  for (int y = 84; y <= 97; ++y) {
    EXPECT_EQ(screen.pixel(kBarLeft, y), 11) << y;
    EXPECT_EQ(screen.pixel(kBarRight, y), 11) << y;
    EXPECT_EQ(screen.pixel(kBarLeft - 1, y), 0) << y;
    EXPECT_EQ(screen.pixel(kBarRight + 1, y), 0) << y;
  }
  EXPECT_EQ(screen.pixel(kBarLeft, 83), 0);
  EXPECT_EQ(screen.pixel(kBarLeft, 98), 0);
  // "F" of item 1 in the current colour, shown through the bar: 15 ^ 11.
  EXPECT_EQ(screen.pixel(72, 86), 15 ^ 11);
  // The title's "M" on text row 5, at column 10.
  EXPECT_EQ(screen.pixel(72, 58), 15);
  // Item 3's "T" on text row 9.
  EXPECT_EQ(screen.pixel(73, 114), 15);
  EXPECT_EQ(items_with_bar(), (std::vector<int>{1}));
}

TEST_F(GraphicMenuTest, ALongTitleIsCutToTheItemsWidth) {
  run_until_keys_end(1, "ABCDEFGHIJKLXXXX");
  // The twelfth character ("L", x 160 to 167) shows; the thirteenth would
  // start at x 168, where the frame's inside stays black.
  int twelfth = 0;
  for (int y = 56; y <= 69; ++y) {
    for (int x = 160; x <= 167; ++x) twelfth += screen.pixel(x, y) == 15;
    for (int x = 168; x <= 172; ++x) EXPECT_EQ(screen.pixel(x, y), 0) << x << "," << y;
  }
  EXPECT_GT(twelfth, 10);
}

TEST_F(GraphicMenuTest, TheBarIsOnExactlyOneItemAfterAnyKeys) {
  struct Case {
    std::vector<int> keys;
    float start;
    int item;
  };
  const Case cases[] = {
      {{kKeyDown}, 1, 2},
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown}, 1, 3},
      {{kKeyUp}, 1, 1},
      {{kKeyEnd, kKeyUp}, 1, 2},
      {{kKeyHome}, 3, 1},
      {{'2'}, 1, 2},
      {{'3', '7', '0'}, 1, 3},
      {{'x', kKeyF1, ' '}, 2, 2},
      {{}, 0, 1},
      {{}, 9, 1},
  };
  for (const Case& c : cases) {
    const platform::HeadlessMachine fresh = platform::install_headless();
    SetUp();
    for (const int key : c.keys) fresh.keys.press(key);
    run_until_keys_end(c.start);
    EXPECT_EQ(items_with_bar(), (std::vector<int>{c.item})) << c.keys.size() << " " << c.start;
    EXPECT_TRUE(fresh.speaker.tones.empty());
  }
}

TEST_F(GraphicMenuTest, EnterAndEscReturnAndBlackOutTheFrame) {
  struct Case {
    std::vector<int> keys;
    float choice;
  };
  const Case cases[] = {
      {{kKeyDown, kKeyEnter}, 2},
      {{'3', kKeyEnter}, 3},
      {{kKeyEnter}, 1},
      {{kKeyDown, kKeyEsc}, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const int key : c.keys) machine.keys.press(key);
    float choice = 1;
    ChooseFromGraphicMenu("Menu", kItems, 3, 10, 5, choice);
    EXPECT_EQ(choice, c.choice);
    for (int y = 50; y <= 132; ++y) {
      for (int x = 65; x <= 175; ++x) {
        const bool frame = x >= 67 && x <= 173 && y >= 52 && y <= 130;
        ASSERT_EQ(screen.pixel(x, y), frame ? 0 : 7) << x << "," << y;
      }
    }
    EXPECT_EQ(screen.colour(), 15);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
