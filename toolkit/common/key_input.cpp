#include <optional>
#include <string_view>

#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {

void SoundKeyTone() { platform::machine().speaker().tone(kKeyToneHz, kKeyToneTicks); }

int WaitForKey() {
  // Nothing here changes while no key comes, so the backend may sleep until one does.
  return *platform::machine().keyboard().read_key(platform::Keyboard::kForever);
}

int WaitForKeyWithCursorMark(std::int64_t row, std::int64_t column, char under) {
  auto& keyboard = platform::machine().keyboard();
  const char mark = kCursorMark;
  // The backend paces looks that find nothing, so this loop never spins.
  for (;;) {
    const std::optional<int> key = keyboard.read_key(platform::Keyboard::kNoWait);
    WriteAsLine(row, column, std::string_view(&mark, 1));
    WriteAsLine(row, column, std::string_view(&under, 1));
    if (key) return *key;
  }
}

}  // namespace kalvent::toolkit
