// Keys given in advance, for taking pictures of the tour without a
// terminal: "Ada{Enter}{Down}" is the text typed as it stands, a name in
// braces one key (Enter, Esc, Tab, Backspace, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, F1-F12; "{{}" is a brace).
#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <string_view>

#include <kalvent/toolkit.h>

namespace kalvent::tour {

// The key codes of the script; nullopt when a name in braces is no key.
std::optional<std::deque<int>> ParseKeyScript(std::string_view script);

// Thrown by the keyboard when the script has been read to its end: the tour
// stops there, with the screen as the keys left it.
struct ScriptEnd : std::exception {
  const char* what() const noexcept override { return "the key script has ended"; }
};

class ScriptKeyboard : public platform::Keyboard {
 public:
  explicit ScriptKeyboard(std::deque<int> keys) : keys_(std::move(keys)) {}

 private:
  // Every read gets the next key at once: the script never waits.
  std::optional<int> next_key(std::chrono::milliseconds timeout) override;
  bool key_waiting() override { return !keys_.empty(); }

  std::deque<int> keys_;
};

}  // namespace kalvent::tour
