/*
 * Runs a menu on the graphics screen until Enter or Esc and hands the result back in `choice`. The
 * highlight is an image captured once and then put by exclusive-or, so a second put on the same
 * place removes it and the item's text survives. MenuKeyOf turns each key into an action; a move
 * shifts the bar, and the end of the choice blanks the frame's area.
 */
#include "toolkit/graphic_menu.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "toolkit/key_input.h"
#include "toolkit/menu_keys.h"
#include "toolkit/rounding.h"

namespace kalvent::toolkit {

namespace {

constexpr int kBarColour = 11;

// Items count from 1, so element 0 is never shown; a number past the array gives an empty text.
std::string_view Item(const std::vector<std::string>& items, std::int64_t i) {
  const auto index = static_cast<std::size_t>(i);
  return i >= 1 && index < items.size() ? std::string_view(items[index]) : "";
}

}  // namespace

void ChooseFromGraphicMenu(std::string_view title, const std::vector<std::string>& items,
                           float count, float column, float row, float& choice) {
  auto& screen = platform::machine().graphics();
  const std::int64_t n = round_to_whole(count);
  const int c = round_to_whole(column);
  const int r = round_to_whole(row);
  // The first item alone sets the width: with c = 10 and 5 characters the bar spans pixels 69 to
  // 115 and the frame 67 to 117.
  const int length = static_cast<int>(Item(items, 1).size());
  const int left = 8 * c - 13;
  const int right = 8 * (c + length - 1) + 5;
  const int top = 14 * r - 18;
  const int bottom = static_cast<int>(14 * (n + r) + 18);
  const int bar_left = 8 * c - 11;
  const auto bar_top = [r](std::int64_t item) { return static_cast<int>(14 * (r + item)); };

  // Drawn only to be captured: this must come before the frame's fill, which wipes it off the
  // title row.
  screen.filled_box(bar_left, 14 * r - 14, 8 * (c + length - 1) + 3, 14 * r - 1, kBarColour);
  const platform::GraphicsImage bar =
      screen.capture(bar_left, 14 * r - 14, 8 * (c + length - 1) + 3, 14 * r - 1);
  screen.filled_box(left, top, right, bottom, 0);
  screen.box(left, top, right, bottom);
  screen.line(left, 14 * r + 7, right, 14 * r + 7);
  std::string heading(title.substr(0, static_cast<std::size_t>(length)));
  heading.resize(static_cast<std::size_t>(length), ' ');
  screen.write_text(r, c, heading);

  if (choice < 1 || choice > count) choice = 1;
  std::int64_t current = round_to_whole(choice);
  // Rows below the screen would not show; a huge count costs no passes.
  const std::int64_t last_shown = std::min<std::int64_t>(n, screen.height() / 14 - r);
  for (std::int64_t i = 1; i <= last_shown; ++i) {
    screen.write_text(static_cast<int>(r + i + 1), c, Item(items, i));
    if (i == current) screen.put_xor(bar_left, bar_top(i), bar);
  }
  for (;;) {
    const MenuKey key = MenuKeyOf(WaitForKey(), current, n);
    if (key.action == MenuKeyAction::kMove) {
      // The old place comes first; a move to the current item takes the bar off and puts it back.
      screen.put_xor(bar_left, bar_top(current), bar);
      current = key.to;
      screen.put_xor(bar_left, bar_top(current), bar);
    } else if (key.action == MenuKeyAction::kEnter || key.action == MenuKeyAction::kEsc) {
      choice = key.action == MenuKeyAction::kEnter ? static_cast<float>(current) : -1.0f;
      screen.filled_box(left, top, right, bottom, 0);
      return;
    }
  }
}

}  // namespace kalvent::toolkit
