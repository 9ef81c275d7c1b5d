// The terminal types the program is shown under in the tests: the common
// emulators, the Linux console, and the old DEC and ANSI entries whose
// capabilities carry padding marks or lack colours.
#pragma once

#include <ostream>
#include <string>

namespace kalvent::testing {

struct TerminalType {
  const char* term;
  // An 8-colour entry: the light foregrounds come as bold.
  bool bold_is_bright;
};

inline constexpr TerminalType kTerminalTypes[] = {
    {"xterm", true},
    {"xterm-256color", false},
    {"screen", true},
    {"tmux-256color", false},
    {"linux", true},
    {"vt100", false},
    {"vt102", false},
    {"vt220", false},
    {"rxvt-unicode-256color", false},
    {"xterm-mono", false},
    {"ansi", true},
};

// Test logs name the case by its TERM.
inline void PrintTo(const TerminalType& type, std::ostream* out) { *out << type.term; }

// A test name part: "xterm-256color" -> "xterm_256color".
inline std::string test_name(const TerminalType& type) {
  std::string name = type.term;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

}  // namespace kalvent::testing
