// The control strings a terminal needs to show the text screen, worked out
// once at start so that drawing (and the emergency restore in a signal
// handler) never calls into terminfo.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::platform {

struct TerminalCodes {
  // Cursor to cell (x, y) of the 80x25 screen, indexed y * 80 + x.
  std::vector<std::string> move_to;
  // Pen colours by PC colour number (0-15 foreground, 0-7 background).
  std::array<std::string, 16> foreground;
  std::array<std::string, 8> background;
  // Plain pen: default colours, no bold.
  std::string reset_pen;
  std::string clear_display;
  std::string hide_cursor;
  std::string show_cursor;
  // The modes the picture is drawn in, and that the terminal is left in:
  // the normal screen, whole-screen scrolling, line wrap, no insert mode,
  // normal cursor keys and keypad, the plain character set. A command run
  // meanwhile may have changed any of them. Fixed DEC/ECMA-48 sequences, not
  // the entry's: a terminal without a mode ignores its sequence, and some
  // entries' rmcup clears the screen.
  std::string screen_modes;
  // An 8-colour terminal shows the light colours as bold; only a reset of
  // the pen takes the bold away again.
  bool bright_by_bold = false;

  const std::string& move(int x, int y) const;
};

// The PC's colour bits are blue, green, red from the lowest; ANSI numbers
// them red, green, blue.
constexpr int ansi_colour(int pc_colour) {
  return (pc_colour & 8) | ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

// A capability string without its padding marks: "$<5>", "$<2*>", "$<1.5/>"
// ask the output routine for a delay. The frames are collected into a buffer
// and written whole, so no delay could fall where the mark stands; the
// terminals that still want padding ask for flow control (xon) instead.
std::string without_padding(std::string_view capability);

// Plain ANSI/ECMA-48 sequences with 16 colours (aixterm bright foregrounds).
TerminalCodes ansi_terminal_codes();
// The codes from the terminfo entry of $TERM for the terminal on `fd`;
// the ANSI ones where the entry is missing or lacks what we need.
TerminalCodes terminfo_terminal_codes(int fd);

}  // namespace kalvent::platform
