#include <algorithm>
#include <cstddef>
#include <string_view>

#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {

namespace {

// Wide, so that a window far off the screen moves without overflow.
struct Window {
  std::int64_t left;
  std::int64_t top;
  std::int64_t width;
  std::int64_t height;
};

// Wide indexes: a starting index far outside the list must not overflow when moved.
struct ListState {
  std::int64_t count;
  std::int64_t first_visible;
  std::int64_t current;
};

// Characters from `from` of the row's `width`, `length` of them: cut, or
// padded with spaces so the bar covers the row.
std::string RowPart(std::string_view text, std::int64_t from, std::int64_t length) {
  const auto start = std::min(static_cast<std::size_t>(from), text.size());
  std::string part(text.substr(start, static_cast<std::size_t>(length)));
  part.resize(static_cast<std::size_t>(length), ' ');
  return part;
}

void ShowRows(const std::vector<std::string>& names, const ListState& state, const Window& window) {
  auto& screen = platform::machine().screen();
  // Only rows on the screen and in the list: a window of any height costs
  // what it shows. Rows outside the list keep what the screen shows.
  const std::int64_t first = std::max<std::int64_t>({0, 1 - window.top, 1 - state.first_visible});
  const std::int64_t last = std::min<std::int64_t>(
      {window.height - 1, platform::kRows - window.top, state.count - state.first_visible});
  // Rows are cut at the screen's edges, as in the other routines; only the
  // cells on the screen are made.
  const std::int64_t width = std::max<std::int64_t>(window.width, 0);
  const std::int64_t hidden = std::clamp<std::int64_t>(1 - window.left, 0, width);
  const std::int64_t shown = std::clamp<std::int64_t>(
      std::min<std::int64_t>(width, platform::kColumns + 1 - window.left) - hidden, 0,
      platform::kColumns);
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t k = state.first_visible + i;
    screen.set_foreground(k == state.current ? platform::kWhite : platform::kGreen);
    // A count beyond the caller's array shows blank rows rather than reading past it.
    const auto index = static_cast<std::size_t>(k);
    const std::string_view entry = index < names.size() ? std::string_view(names[index]) : "";
    WriteAsLine(window.top + i, window.left + hidden, RowPart(entry, hidden, shown));
  }
}

// One key's action; false when the key ends the choice.
bool ApplyKey(int key, ListState& state, std::int64_t height, float& chosen) {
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
