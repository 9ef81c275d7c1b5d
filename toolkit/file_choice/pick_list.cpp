#include <algorithm>
#include <cstddef>
#include <string_view>

#include <kalvent/platform/colours.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {

namespace {

struct Window {
  int left;
  int top;
  int width;
  int height;
};

// Wide indexes: a starting index far outside the list must not overflow when moved.
struct ListState {
  std::int64_t count;
  std::int64_t first_visible;
  std::int64_t current;
};

// Exactly width characters: cut, or padded with spaces so the bar covers the row.
std::string FitToWidth(std::string_view text, int width) {
  const auto length = static_cast<std::size_t>(std::max(width, 0));
  std::string fitted(text.substr(0, length));
  fitted.resize(length, ' ');
  return fitted;
}

void ShowRows(const std::vector<std::string>& names, const ListState& state, const Window& window) {
  auto& screen = platform::machine().screen();
  // Only rows on the screen and in the list: a window of any height costs
  // what it shows. Rows outside the list keep what the screen shows.
  const std::int64_t first = std::max<std::int64_t>({0, 1 - window.top, 1 - state.first_visible});
  const std::int64_t last =
      std::min<std::int64_t>({std::int64_t{window.height} - 1, platform::kRows - window.top,
                              state.count - state.first_visible});
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t k = state.first_visible + i;
    screen.set_foreground(k == state.current ? platform::kWhite : platform::kGreen);
    screen.locate(window.top + static_cast<int>(i), window.left);
    // A count beyond the caller's array shows blank rows rather than reading past it.
    const auto index = static_cast<std::size_t>(k);
    const std::string_view entry = index < names.size() ? std::string_view(names[index]) : "";
    // A row wider than the screen wraps as the screen wraps it; past the
    // screen's last cell nothing more shows, so nothing more is made.
    const std::int64_t row = window.top + i;
    const std::int64_t cells_left =
        (platform::kRows - row + 2) * platform::kColumns + std::max(0, 1 - window.left);
    screen.write_line(
        FitToWidth(entry, static_cast<int>(std::min<std::int64_t>(window.width, cells_left))));
  }
}

// One key's action; false when the key ends the choice.
bool ApplyKey(int key, ListState& state, int height, float& chosen) {
  const std::int64_t last_first = state.count - height + 1;
  switch (key) {
    case platform::kKeyDown:
      if (state.current < state.count) {
        if (state.current == state.first_visible + height - 1) ++state.first_visible;
        ++state.current;
      }
      return true;
    case platform::kKeyUp:
      if (state.current > 1) {
        if (state.current == state.first_visible) --state.first_visible;
        --state.current;
      }
      return true;
    case platform::kKeyHome:
      state.current = 1;
      state.first_visible = 1;
      return true;
    case platform::kKeyEnd:
      state.current = state.count;
      state.first_visible = std::max<std::int64_t>(last_first, 1);
      return true;
    case platform::kKeyPgUp:
      if (state.first_visible > 1) {
        const std::int64_t back = state.first_visible - height;
        state.first_visible = back > 1 ? back : 1;
      }
      state.current = state.first_visible;
      return true;
    case platform::kKeyPgDn:
      if (state.count > state.first_visible) {
        const std::int64_t on = state.first_visible + height;
        std::int64_t first = on < state.count ? on : last_first;
        first = std::min(first, last_first);
        state.first_visible = std::max<std::int64_t>(first, 1);
      }
      state.current = std::min(state.first_visible + height - 1, state.count);
      return true;
    case platform::kKeyEnter:
      chosen = state.current;
      return false;
    case platform::kKeyEsc:
      chosen = 0;
      return false;
    default:
      SoundKeyTone();
      return true;
  }
}

}  // namespace

void PickFromList(const std::vector<std::string>& names, std::int16_t count, float left, float top,
                  float width, float height, float& chosen) {
  const Window window{round_to_whole(left), round_to_whole(top), round_to_whole(width),
                      round_to_whole(height)};
  // The starting index is taken as it is, even outside the list.
  const std::int64_t start = round_to_whole(chosen);
  ListState state{count, start, start};

  DrawFrame(left - 1, top - 1, left + width, top + height);
  ShowRows(names, state, window);
  bool running = true;
  while (running) {
    running = ApplyKey(WaitForKey(), state, window.height, chosen);
    ShowRows(names, state, window);
  }
  platform::machine().screen().set_foreground(platform::kLightGrey);
}

}  // namespace kalvent::toolkit
