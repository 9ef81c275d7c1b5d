// Keys given in advance, for taking pictures of the tour without a
// terminal: "Ada{Enter}{Down}" is the text typed as it stands, a name in
// braces one key (Enter, Esc, Tab, Backspace, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, F1-F12; "{{}" is a brace).
#pragma once

#include <kalvent/toolkit.h>

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace kalvent::tour {

// The keyboard's characters for the script; nullopt when a name in braces is
// no key.
std::optional<std::deque<char>> ParseKeyScript(std::string_view script);

// Thrown by the keyboard when the script has been read to its end: the tour
// stops there, with the screen as the keys left it.
struct ScriptEnd : std::exception {
  const char* what() const noexcept override { return "the key script has ended"; }
};

class ScriptKeyboard : public platform::Keyboard {
 public:
  explicit ScriptKeyboard(std::deque<char> characters) : characters_(std::move(characters)) {}
  std::string read_nowait() override;
  char read_char() override;
  bool key_pressed() override { return !characters_.empty(); }

 private:
  std::deque<char> characters_;
};

}  // namespace kalvent::tour
