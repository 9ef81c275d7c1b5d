#include "platform/sdl/window_keys.h"

#include <SDL_keycode.h>

#include <array>

#include "platform/codepage/code_page_table.h"
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

namespace {

struct Named {
  SDL_Keycode symbol;
  int key_code;
};

constexpr std::array<Named, 15> kNamedKeys = {{
    {SDLK_RETURN, kKeyEnter},
    {SDLK_KP_ENTER, kKeyEnter},
    {SDLK_ESCAPE, kKeyEsc},
    {SDLK_BACKSPACE, kKeyBackspace},
    {SDLK_TAB, kKeyTab},
    {SDLK_UP, kKeyUp},
    {SDLK_DOWN, kKeyDown},
    {SDLK_LEFT, kKeyLeft},
    {SDLK_RIGHT, kKeyRight},
    {SDLK_HOME, kKeyHome},
    {SDLK_END, kKeyEnd},
    {SDLK_PAGEUP, kKeyPgUp},
    {SDLK_PAGEDOWN, kKeyPgDn},
    {SDLK_INSERT, kKeyIns},
    {SDLK_DELETE, kKeyDel},
}};

// UTF-8 of exactly one character, or U+FFFD.
char32_t only_character(std::string_view utf8) {
  if (utf8.empty()) return 0xFFFD;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (utf8.size() != length) return 0xFFFD;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (utf8[i] & 0x3F);
  return c;
}

Held held_by(std::uint16_t modifiers) {
  if ((modifiers & KMOD_ALT) != 0) return Held::kAlt;
  if ((modifiers & KMOD_CTRL) != 0) return Held::kCtrl;
  if ((modifiers & KMOD_SHIFT) != 0) return Held::kShift;
  return Held::kNone;
}

}  // namespace

int key_code_of_sdl_key(std::int32_t symbol, std::uint16_t modifiers) {
  if (symbol == SDLK_TAB && held_by(modifiers) == Held::kShift) return kKeyShiftTab;
  for (const Named& key : kNamedKeys) {
    if (key.symbol == symbol) return key.key_code;
  }
  if (symbol >= SDLK_F1 && symbol <= SDLK_F12) {
    return function_key(symbol - SDLK_F1 + 1, held_by(modifiers));
  }
  const bool letter = symbol >= SDLK_a && symbol <= SDLK_z;
  // Only the left Alt: the right one is AltGr on many layouts, which types
  // characters ("@" with Q on a German keyboard).
  if ((modifiers & KMOD_LALT) != 0 && (letter || (symbol >= SDLK_0 && symbol <= SDLK_9))) {
    return alt_key(static_cast<char>(symbol));
  }
  // Control with a letter gives the control character, as on the PC.
  if ((modifiers & KMOD_CTRL) != 0 && letter) return symbol - SDLK_a + 1;
  return 0;
}

int key_code_of_text_input(std::string_view utf8) {
  const int code = current_code_page().byte_of(only_character(utf8));
  return code > 0 ? code : 0;
}

int WindowKeys::key_down(std::int32_t symbol, std::uint16_t modifiers) {
  const int code = key_code_of_sdl_key(symbol, modifiers);
  // Alt with a letter or a digit: a character's key that gave an extended code.
  text_was_a_key_ =
      code != 0 && symbol >= 0 && symbol < 128 && code == alt_key(static_cast<char>(symbol));
  return code;
}

int WindowKeys::text_input(std::string_view utf8) {
  if (text_was_a_key_) {
    text_was_a_key_ = false;
    return 0;
  }
  const int code = key_code_of_text_input(utf8);
  // A character the page lacks is refused, as the terminal's keyboard does.
  if (code == 0 && current_code_page().byte_of(only_character(utf8)) < 0) {
    machine().speaker().tone(kKeyToneHz, kKeyToneTicks);
  }
  return code;
}

}  // namespace kalvent::platform
