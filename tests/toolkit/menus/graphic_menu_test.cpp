#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_pixels.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/menus.h>

namespace kalvent::toolkit {
namespace {

using platform::kKeyDown;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kKeyF1;
using platform::kKeyHome;
using platform::kKeyPgDn;
using platform::kKeyPgUp;
using platform::kKeyUp;
using testing::cell_text;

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

// "Item N" padded to the width, items 1 to count.
std::vector<std::string> NumberedItems(int count, std::size_t width) {
  std::vector<std::string> items{""};
  for (int i = 1; i <= count; ++i) {
    std::string item = "Item " + std::to_string(i);
    item.resize(width, ' ');
    items.push_back(item);
  }
  return items;
}

// Twenty-eight items of 20 characters at column 10, row 4: nineteen fit with
// the frame's edge above the screen's bottom (14 (19 + 4) + 18 = 340), so
// the menu has two pages, each with the frame of nineteen.
TEST_F(GraphicMenuTest, ItemsPastTheScreensBottomArePagedWithPgDnAndPgUp) {
  const std::vector<std::string> items = NumberedItems(28, 20);
  const std::string page_1 = "Menu     page 1 of 2";
  const std::string page_2 = "Menu     page 2 of 2";
  struct Case {
    std::vector<int> keys;
    const std::string& title;
    int bar;  // the item under the bar
  };
  const Case cases[] = {
      {{}, page_1, 1},
      {{kKeyPgDn}, page_2, 20},
      {{kKeyDown, kKeyPgDn, kKeyPgDn}, page_2, 28},
      {{kKeyPgDn, kKeyPgUp}, page_1, 1},
      {{kKeyPgUp}, page_1, 1},
      {std::vector<int>(19, kKeyDown), page_2, 20},
      {{kKeyPgDn, kKeyUp}, page_1, 19},
      {{kKeyEnd}, page_2, 28},
      {{kKeyEnd, '3'}, page_1, 3},
      {{kKeyEnd, kKeyHome}, page_1, 1},
  };
  for (const Case& c : cases) {
    const platform::HeadlessMachine fresh = platform::install_headless();
    SetUp();
    for (const int key : c.keys) fresh.keys.press(key);
    float choice = 1;
    EXPECT_THROW(ChooseFromGraphicMenu("Menu", items, 28, 10, 4, choice),
                 platform::ScriptExhausted);
    SCOPED_TRACE(c.keys.size());
    EXPECT_EQ(cell_text(screen, 4, 10, 20), c.title);
    const int first = c.bar <= 19 ? 1 : 20;
    for (int slot = 1; slot <= 19; ++slot) {
      const int item = first + slot - 1;
      EXPECT_EQ(cell_text(screen, 4 + slot + 1, 10, 20),
                item <= 28 ? items[static_cast<std::size_t>(item)] : std::string(20, ' '))
          << slot;
      bool bar = true;
      for (int y = 14 * (4 + slot); y < 14 * (4 + slot) + 14; ++y)
        bar = bar && screen.pixel(69, y) == 11;
      EXPECT_EQ(bar, item == c.bar) << slot;
    }
    // The frame of a page, whatever page shows.
    EXPECT_EQ(screen.pixel(100, 38), 15);
    EXPECT_EQ(screen.pixel(100, 340), 15);
    EXPECT_EQ(screen.pixel(100, 341), 7);
  }
  // The fixture's machine was replaced by the cases' fresh ones.
  const platform::HeadlessMachine last = platform::install_headless();
  SetUp();
  last.keys.press(kKeyPgDn).press(kKeyDown).press(kKeyEnter);
  float choice = 1;
  ChooseFromGraphicMenu("Menu", items, 28, 10, 4, choice);
  EXPECT_EQ(choice, 21);
}

// 200,000,000 items, few of them given: one page's frame, nothing above it
// touched, and the last item reached.
TEST_F(GraphicMenuTest, AHugeCountShowsAPageAndReachesTheLastItem) {
  const std::vector<std::string> items = NumberedItems(3, 24);
  float choice = 1;
  EXPECT_THROW(ChooseFromGraphicMenu("Menu", items, 2e8f, 10, 4, choice),
               platform::ScriptExhausted);
  EXPECT_EQ(cell_text(screen, 4, 10, 24), "Menu  page 1 of 10526316");
  EXPECT_EQ(cell_text(screen, 7, 10, 24), items[2]);
  for (int x = 67; x <= 8 * (10 + 24 - 1) + 5; ++x) {
    EXPECT_EQ(screen.pixel(x, 37), 7) << x;
    EXPECT_EQ(screen.pixel(x, 38), 15) << x;
    EXPECT_EQ(screen.pixel(x, 340), 15) << x;
  }
  for (int y = 0; y < 38; ++y) ASSERT_EQ(screen.pixel(100, y), 7) << y;

  SetUp();
  machine.keys.press(kKeyEnd);
  EXPECT_THROW(ChooseFromGraphicMenu("Menu", items, 2e8f, 10, 4, choice),
               platform::ScriptExhausted);
  EXPECT_EQ(cell_text(screen, 4, 10, 24), "page 10526316 of 1052631");
  machine.keys.press(kKeyEnd).press(kKeyEnter);
  ChooseFromGraphicMenu("Menu", items, 2e8f, 10, 4, choice);
  EXPECT_EQ(choice, 2e8f);
}

// A menu whose places lie far off the screen draws nothing on it and still
// takes its keys.
TEST_F(GraphicMenuTest, PlacesFarOffTheScreenDrawNothing) {
  struct Case {
    float column, row, count;
  };
  const Case cases[] = {
      {1e9f, 5, 3}, {-1e9f, 5, 2e9f}, {10, 1e9f, 2e9f}, {10, -1e9f, 3}, {2e9f, -2e9f, 2e9f},
  };
  for (const Case& c : cases) {
    SetUp();
    machine.keys.press(kKeyDown).press(kKeyEnter);
    float choice = 1;
    ChooseFromGraphicMenu("Menu", kItems, c.count, c.column, c.row, choice);
    EXPECT_EQ(choice, 2) << c.column << "," << c.row;
    int changed = 0;
    for (const std::uint8_t p : screen.pixels()) changed += p != 7;
    EXPECT_EQ(changed, 0) << c.column << "," << c.row << "," << c.count;
  }
}

}  // namespace
}  // namespace kalvent::toolkit
