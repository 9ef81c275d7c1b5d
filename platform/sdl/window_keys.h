// Keys pressed in the SDL window as the PC's key codes, the same ones the
// terminal's key decoder gives.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::platform {

// The key code of a key-down event (an SDL key symbol and its modifier
// bits); 0 for a key whose character comes as text input instead, or that
// has no code.
int key_code_of_sdl_key(std::int32_t symbol, std::uint16_t modifiers);

// The key code of the character in UTF-8 text input; 0 when code page 437
// has no such character or the text is more than one character.
int key_code_of_text_input(std::string_view utf8);

}  // namespace kalvent::platform
