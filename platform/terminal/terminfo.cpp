#include <optional>
#include <string>
#include <utility>

#include "platform/terminal/codes.h"
#include <kalvent/platform/text_screen.h>

// Last and in a file of its own: <term.h> defines a macro for every
// capability name (clear, lines, columns, ...).
// clang-format off
#include <term.h>
// clang-format on

namespace kalvent::platform {

namespace {

// The capability as the entry has it, or nullptr when the entry lacks it.
const char* raw_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

// Every string that goes to the terminal passes through here or through
// with_parameters: the entry's padding marks must never reach it as text.
std::optional<std::string> capability(const char* name) {
  const char* value = raw_capability(name);
  if (value == nullptr) return std::nullopt;
  return without_padding(value);
}

std::string with_parameters(const char* pattern, long first, long second = 0) {
  const char* text = tparm(pattern, first, second, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return text == nullptr ? std::string() : without_padding(text);
}

TerminalCodes codes_from_loaded_entry() {
  TerminalCodes codes = ansi_terminal_codes();
  if (const char* cup = raw_capability("cup")) {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns; ++x)
        codes.move_to[y * kColumns + x] = with_parameters(cup, y, x);
    }
  }
  const char* setaf = raw_capability("setaf");
  const char* setab = raw_capability("setab");
  if (setaf != nullptr && setab != nullptr && tigetnum("colors") >= 8) {
    const std::string bold = capability("bold").value_or("");
    const bool sixteen = tigetnum("colors") >= 16;
    for (int colour = 0; colour < 16; ++colour) {
      const int ansi = ansi_colour(colour);
      if (sixteen || ansi < 8) {
        codes.foreground[colour] = with_parameters(setaf, ansi);
      } else {
        codes.foreground[colour] = bold + with_parameters(setaf, ansi - 8);
      }
    }
    codes.bright_by_bold = !sixteen && !bold.empty();
    for (int colour = 0; colour < 8; ++colour) {
      codes.background[colour] = with_parameters(setab, ansi_colour(colour));
    }
  }
  if (auto sgr0 = capability("sgr0")) codes.reset_pen = std::move(*sgr0);
  if (auto clear = capability("clear")) codes.clear_display = std::move(*clear);
  if (auto civis = capability("civis")) codes.hide_cursor = std::move(*civis);
  if (auto cnorm = capability("cnorm")) codes.show_cursor = std::move(*cnorm);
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
