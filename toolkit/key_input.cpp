#include "toolkit/key_input.h"

#include <string>
#include <string_view>

#include "platform/keys.h"
#include "platform/machine.h"
#include "toolkit/clipped_text.h"

namespace kalvent::toolkit {

void SoundKeyTone() { platform::machine().speaker().tone(kKeyToneHz, kKeyToneTicks); }

int WaitForKey() {
  auto& keyboard = platform::machine().keyboard();
  // The backend paces reads that find nothing, so this loop never spins.
  for (;;) {
    const std::string characters = keyboard.read_nowait();
    if (!characters.empty()) return platform::key_code_of(characters);
  }
}

int WaitForKeyWithCursorMark(std::int64_t row, std::int64_t column, char under) {
  auto& keyboard = platform::machine().keyboard();
  const char mark = kCursorMark;
  for (;;) {
    const std::string characters = keyboard.read_nowait();
    WriteAsLine(row, column, std::string_view(&mark, 1));
    WriteAsLine(row, column, std::string_view(&under, 1));
    if (!characters.empty()) return platform::key_code_of(characters);
  }
}

}  // namespace kalvent::toolkit
