#include <algorithm>
#include <cmath>
#include <cstdint>

#include "toolkit/common/clipped_text.h"
#include "toolkit/menus/keys.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>
#include <kalvent/toolkit/menus.h>

namespace kalvent::toolkit {

namespace {

struct Colours {
  int foreground;
  int background;
};

// Fixed for the whole call; `items` refers to the caller's array, which must outlive it.
struct Menu {
  const std::vector<std::string>& items;
  std::int64_t count;
  std::int64_t left;
  std::int64_t top;
  Colours normal;
  Colours highlight;
};

// An item the caller's array does not hold shows as nothing rather than
// being read past the array's end.
std::string_view Item(const Menu& menu, std::int64_t i) {
  const auto index = static_cast<std::size_t>(i);
  return i >= 1 && index < menu.items.size() ? std::string_view(menu.items[index]) : "";
}

void ShowItem(const Menu& menu, std::int64_t i, const Colours& colours) {
  // A row off the screen shows nothing, however far off its top and item lie.
  const double row = static_cast<double>(menu.top) + static_cast<double>(i) + 2;
  if (!(row >= 1 && row <= platform::kRows)) return;
  platform::machine().screen().set_colour(colours.foreground, colours.background);
  WriteAsLine(static_cast<std::int64_t>(row), menu.left + 1, Item(menu, i));
}

// The old item is repainted before `choice` changes, since `choice` is the only record of which
// one it was. When both are the same item, the highlight is painted last and stays.
void MoveHighlight(const Menu& menu, float& choice, std::int64_t to) {
  ShowItem(menu, round_to_whole(choice), menu.normal);
  choice = static_cast<float>(to);
  ShowItem(menu, to, menu.highlight);
}

// One key's action; false when the key ends the choice.
bool ApplyKey(const Menu& menu, int key, float& choice) {
  const MenuKey action = MenuKeyOf(key, round_to_whole(choice), menu.count);
  switch (action.action) {
    case MenuKeyAction::kMove:
      MoveHighlight(menu, choice, action.to);
      return true;
    case MenuKeyAction::kStay:
      return true;
    case MenuKeyAction::kEnter:
      return false;
    case MenuKeyAction::kEsc:
      choice = 0;
      return false;
    case MenuKeyAction::kOther:
      SoundKeyTone();
      return true;
  }
  return true;
}

}  // namespace

void ChooseFromMenu(std::string_view title, const std::vector<std::string>& items, float count,
                    float left, float top, float foreground, float background,
                    float highlight_foreground, float highlight_background, float& choice) {
  const Menu menu{items,
                  round_to_whole(count),
                  round_to_whole(left),
                  round_to_whole(top),
                  {round_to_whole(foreground), round_to_whole(background)},
                  {round_to_whole(highlight_foreground), round_to_whole(highlight_background)}};
  const auto width = static_cast<float>(Item(menu, 1).size());
  auto& screen = platform::machine().screen();

  screen.set_colour(menu.normal.foreground, menu.normal.background);
  DrawTitledBox(left, top, left + width + 2, top + count + 3, 1);
  // Not cut to the box: a long title runs over its right side.
  WriteAsLine(menu.top + 1, menu.left + 1, title);
  if (choice < 1 || choice > count) choice = 1;
  const std::int64_t first = round_to_whole(choice);
  // Items off the screen would not show: only the rows on it are passed,
  // worked out from the top and count as given, however far off they are.
  const double top_row =
      std::isnan(top) ? static_cast<double>(menu.top) : std::nearbyint(static_cast<double>(top));
  const double first_shown = std::max(1.0, -1.0 - top_row);
  const double last_count = std::isnan(count) ? static_cast<double>(menu.count)
                                              : std::nearbyint(static_cast<double>(count));
  const double last_shown =
      std::min(last_count, static_cast<double>(platform::kRows) - 2.0 - top_row);
  const std::int64_t from = first_shown <= last_shown ? static_cast<std::int64_t>(first_shown) : 1;
  const std::int64_t to = first_shown <= last_shown ? static_cast<std::int64_t>(last_shown) : 0;
  for (std::int64_t i = from; i <= to; ++i) {
    ShowItem(menu, i, i == first ? menu.highlight : menu.normal);
  }
  while (ApplyKey(menu, WaitForKey(), choice)) {
  }
  screen.set_colour(platform::kLightGrey, platform::kBlack);
  if (choice == 0) ClearRegion(left, top, left + width + 2, top + count + 3);
}

}  // namespace kalvent::toolkit
