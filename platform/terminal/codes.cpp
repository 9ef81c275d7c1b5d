#include "platform/terminal/codes.h"

#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

const std::string& TerminalCodes::move(int x, int y) const {
  return move_to[static_cast<std::size_t>(y * kColumns + x)];
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the padding mark at the start of `text`, or 0 if none
// stands there: "$<", a number of milliseconds (digits, at most one
// point), any of "*" (per line affected) and "/" (mandatory), then ">".
std::size_t padding_mark_length(std::string_view text) {
  if (text.size() < 2 || text[0] != '$' || text[1] != '<') return 0;
  std::size_t i = 2;
  bool digits = false;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      ++i;
      digits = true;
    }
  }
  if (!digits) return 0;
  while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
  return i < text.size() && text[i] == '>' ? i + 1 : 0;
}

}  // namespace

std::string without_padding(std::string_view capability) {
  std::string plain;
  plain.reserve(capability.size());
  std::size_t i = 0;
  while (i < capability.size()) {
    if (const std::size_t mark = padding_mark_length(capability.substr(i))) {
      i += mark;
    } else {
      plain += capability[i++];
    }
  }
  return plain;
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
  // The normal screen first: leaving the other one restores a saved cursor,
  // origin mode among its parts. Mouse reports off, which a command run
  // from the screen may have left on: a click would type into a field.
  codes.screen_modes =
      "\x1b[?1049l\x1b[r\x1b[?6l\x1b[?7h\x1b[4l\x1b[?1l\x1b>\x1b(B\x0f"
      "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l";
  return codes;
}

}  // namespace kalvent::platform
