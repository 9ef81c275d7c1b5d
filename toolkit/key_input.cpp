#include "toolkit/key_input.h"

#include <string>

#include "platform/keys.h"
#include "platform/machine.h"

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

int WaitForKeyWithCursorMark(int row, int column, char under) {
  auto& machine = platform::machine();
  auto& screen = machine.screen();
  const std::string mark(1, kCursorMark);
  const std::string character(1, under);
  for (;;) {
    const std::string characters = machine.keyboard().read_nowait();
    screen.locate(row, column);
    screen.write_line(mark);
    screen.locate(row, column);
    screen.write_line(character);
    if (!characters.empty()) return platform::key_code_of(characters);
  }
}

}  // namespace kalvent::toolkit
