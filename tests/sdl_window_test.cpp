/*
 * Checks three functions against fixed expectations. A key reaches the program by one of two
 * routes: key_code_of_sdl_key handles named keys and Ctrl with a letter, while
 * key_code_of_text_input handles typed characters. Each gives 0 for input that is not its own, so
 * a plain letter is not counted twice. The last test covers window_scale, which turns a width and
 * height into a whole factor.
 */
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <array>

#include "platform/keys.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_keys.h"

namespace kalvent::platform {
namespace {

TEST(WindowKeys, NamedKeysGiveTheTerminalsKeyCodes) {
  struct Case {
    SDL_Keycode symbol;
    std::uint16_t modifiers;
    int key_code;
  };
  // Ctrl with a letter gives the letter's place in the alphabet, C 3 and Z 26, with either Ctrl
  // key.
  const Case cases[] = {
      {SDLK_UP, KMOD_NONE, kKeyUp},
      {SDLK_DOWN, KMOD_NONE, kKeyDown},
      {SDLK_LEFT, KMOD_NONE, kKeyLeft},
      {SDLK_RIGHT, KMOD_NONE, kKeyRight},
      {SDLK_HOME, KMOD_NONE, kKeyHome},
      {SDLK_END, KMOD_NONE, kKeyEnd},
      {SDLK_PAGEUP, KMOD_NONE, kKeyPgUp},
      {SDLK_PAGEDOWN, KMOD_NONE, kKeyPgDn},
      {SDLK_INSERT, KMOD_NONE, kKeyIns},
      {SDLK_DELETE, KMOD_NONE, kKeyDel},
      {SDLK_RETURN, KMOD_NONE, kKeyEnter},
      {SDLK_KP_ENTER, KMOD_NONE, kKeyEnter},
      {SDLK_ESCAPE, KMOD_NONE, kKeyEsc},
      {SDLK_BACKSPACE, KMOD_NONE, kKeyBackspace},
      {SDLK_TAB, KMOD_NONE, kKeyTab},
      {SDLK_F1, KMOD_NONE, kKeyF1},
      {SDLK_F10, KMOD_NONE, kKeyF10},
      {SDLK_F11, KMOD_NONE, kKeyF11},
      {SDLK_F12, KMOD_NONE, kKeyF12},
      {SDLK_c, KMOD_LCTRL, 3},
      {SDLK_z, KMOD_RCTRL, 26},
      // Characters come as text input, not as key presses.
      {SDLK_a, KMOD_NONE, 0},
      {SDLK_2, KMOD_NONE, 0},
      {SDLK_SPACE, KMOD_NONE, 0},
      {SDLK_LSHIFT, KMOD_NONE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_code_of_sdl_key(c.symbol, c.modifiers), c.key_code) << c.symbol;
  }
}

TEST(WindowKeys, TextInputIsTheCharactersCodePage437Code) {
  EXPECT_EQ(key_code_of_text_input("a"), 'a');
  EXPECT_EQ(key_code_of_text_input("3"), '3');
  EXPECT_EQ(key_code_of_text_input(" "), ' ');
  // In UTF-8 this is two bytes, as is "ab" below, so the byte count cannot tell one character from
  // two.
  EXPECT_EQ(key_code_of_text_input("é"), 0x82);
  EXPECT_EQ(key_code_of_text_input("ß"), 0xE1);
  EXPECT_EQ(key_code_of_text_input("€"), 0);   // not in code page 437
  EXPECT_EQ(key_code_of_text_input("ab"), 0);  // no one key
  EXPECT_EQ(key_code_of_text_input(""), 0);
}

// The window holds the 4:3 picture, 640 x 480, at a whole factor.
TEST(WindowScale, TheLargestWholeFactorAtWhichTheFourToThreePictureFits) {
  // The tighter side decides: 1920 x 1080 has room for 3 across but only 2 down. One row short of
  // 960 drops 1280 x 959 to 1, and 320 x 200 still gives 1 though the picture does not fit.
  const std::array<std::array<int, 3>, 7> cases = {{
      {1280, 1024, 2},
      {1280, 959, 1},
      {1920, 1080, 2},
      {2560, 1440, 3},
      {3840, 2160, 4},
      {800, 600, 1},
      {320, 200, 1},
  }};
  for (const auto& [width, height, scale] : cases) {
    EXPECT_EQ(window_scale(width, height), scale) << width << "x" << height;
  }
}

}  // namespace
}  // namespace kalvent::platform
