// Keys pressed in the SDL window as the PC's key codes, the same ones the
// terminal's key decoder gives.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::platform {

// The key code of a key-down event (an SDL key symbol and its modifier
// bits); 0 for a key whose character comes as text input instead, or that
// has no code. Shift, Ctrl and Alt with F1-F12, and the left Alt with a
// letter or a digit, give the PC's codes for them.
int key_code_of_sdl_key(std::int32_t symbol, std::uint16_t modifiers);

// The key code of the character in UTF-8 text input, the byte of the
// machine's code page; 0 when the page has no such character or the text is
// more than one character (text_input then sounds the key tone).
int key_code_of_text_input(std::string_view utf8);

// The window's key events in the order they come. X11 sends the letter of
// Alt with a letter as text input too, after the key press that already
// gave the Alt code: that text is no key of its own.
class WindowKeys {
 public:
  int key_down(std::int32_t symbol, std::uint16_t modifiers);
  int text_input(std::string_view utf8);

 private:
  bool text_was_a_key_ = false;
};

}  // namespace kalvent::platform
