#include <string>

#include "platform/terminal/codes.h"
#include "platform/text_screen.h"

// Last and in a file of its own: <term.h> defines a macro for every
// capability name (clear, lines, columns, ...).
// clang-format off
#include <term.h>
// clang-format on

namespace kalvent::platform {

namespace {

// nullptr when the entry lacks the capability.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

std::string with_parameters(const char* pattern, long first, long second = 0) {
  const char* text = tparm(pattern, first, second, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return text == nullptr ? std::string() : std::string(text);
}

TerminalCodes codes_from_loaded_entry() {
  TerminalCodes codes = ansi_terminal_codes();
  if (const char* cup = capability("cup")) {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns; ++x)
        codes.move_to[y * kColumns + x] = with_parameters(cup, y, x);
    }
  }
  const char* setaf = capability("setaf");
  const char* setab = capability("setab");
  if (setaf != nullptr && setab != nullptr && tigetnum("colors") >= 8) {
    const char* bold = capability("bold");
    const bool sixteen = tigetnum("colors") >= 16;
    for (int colour = 0; colour < 16; ++colour) {
      const int ansi = ansi_colour(colour);
      if (sixteen || ansi < 8) {
        codes.foreground[colour] = with_parameters(setaf, ansi);
      } else {
        codes.foreground[colour] = (bold != nullptr ? std::string(bold) : std::string()) +
                                   with_parameters(setaf, ansi - 8);
      }
    }
    codes.bright_by_bold = !sixteen && bold != nullptr;
    for (int colour = 0; colour < 8; ++colour) {
      codes.background[colour] = with_parameters(setab, ansi_colour(colour));
    }
  }
  if (const char* sgr0 = capability("sgr0")) codes.reset_pen = sgr0;
  if (const char* clear = capability("clear")) codes.clear_display = clear;
  if (const char* civis = capability("civis")) codes.hide_cursor = civis;
  if (const char* cnorm = capability("cnorm")) codes.show_cursor = cnorm;
  return codes;
}

}  // namespace

TerminalCodes terminfo_terminal_codes(int fd) {
  int status = 0;
  if (setupterm(nullptr, fd, &status) != 0 || status != 1) return ansi_terminal_codes();
  TerminalCodes codes = codes_from_loaded_entry();
  // Everything needed is copied out; no terminfo state stays behind.
  del_curterm(cur_term);
  return codes;
}

}  // namespace kalvent::platform
