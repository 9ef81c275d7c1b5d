#include "platform/terminal/codes.h"

#include "platform/text_screen.h"

namespace kalvent::platform {

const std::string& TerminalCodes::move(int x, int y) const {
  return move_to[static_cast<std::size_t>(y * kColumns + x)];
}

TerminalCodes ansi_terminal_codes() {
  TerminalCodes codes;
  codes.move_to.reserve(kCells);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      codes.move_to.push_back("\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H");
    }
  }
  for (int colour = 0; colour < 16; ++colour) {
    const int ansi = ansi_colour(colour);
    const int code = ansi < 8 ? 30 + ansi : 90 + ansi - 8;
    codes.foreground[colour] = "\x1b[" + std::to_string(code) + "m";
  }
  for (int colour = 0; colour < 8; ++colour) {
    codes.background[colour] = "\x1b[" + std::to_string(40 + ansi_colour(colour)) + "m";
  }
  codes.reset_pen = "\x1b[0m";
  codes.clear_display = "\x1b[H\x1b[2J";
  codes.hide_cursor = "\x1b[?25l";
  codes.show_cursor = "\x1b[?25h";
  return codes;
}

}  // namespace kalvent::platform
