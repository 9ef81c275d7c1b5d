/*
 * Sounds the key tone and waits for a key by polling the keyboard without blocking, either plainly
 * or while flashing a cursor mark on one cell.
 */
#include "toolkit/key_input.h"

#include <optional>
#include <string_view>

#include "platform/machine.h"
#include "toolkit/clipped_text.h"

namespace kalvent::toolkit {

void SoundKeyTone() { platform::machine().speaker().tone(kKeyToneHz, kKeyToneTicks); }

int WaitForKey() {
  auto& keyboard = platform::machine().keyboard();
  // The backend paces looks that find nothing, so this loop never spins.
  for (;;) {
    if (const std::optional<int> key = keyboard.read_key(platform::Keyboard::kNoWait)) return *key;
  }
}

int WaitForKeyWithCursorMark(std::int64_t row, std::int64_t column, char under) {
  auto& keyboard = platform::machine().keyboard();
  const char mark = kCursorMark;
  for (;;) {
    // The key is looked for before the two writes but returned after them, so `under` is back in
    // the cell whenever the function ends.
    const std::optional<int> key = keyboard.read_key(platform::Keyboard::kNoWait);
    WriteAsLine(row, column, std::string_view(&mark, 1));
    WriteAsLine(row, column, std::string_view(&under, 1));
    if (key) return *key;
  }
}

}  // namespace kalvent::toolkit
