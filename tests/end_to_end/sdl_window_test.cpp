/*
 * Checks how SDL key presses and text input turn into key codes, and which whole factor the window
 * picture gets for a given size. The two free conversion functions are tested one call at a time,
 * since each result depends on the arguments alone. WindowKeys is tested with sequences of events,
 * because an earlier key press can decide what the text after it gives. In all the key tests the
 * result 0 means that the event yields no key.
 */
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/sdl/window.h"
#include "platform/sdl/window_keys.h"
#include <kalvent/platform/keys.h>

namespace kalvent::platform {
namespace {

TEST(WindowKeys, NamedKeysGiveTheTerminalsKeyCodes) {
  struct Case {
    SDL_Keycode symbol;
    std::uint16_t modifiers;
    int key_code;
  };
  // The function key codes run on within a modifier: Shift+F1 is 340 and Shift+F10 is 349, nine
  // further. That makes the mixed rows tell which modifier won: F5 with Ctrl and Shift gives 350 +
  // 4 = 354, with Alt and Ctrl 360 + 4 = 364. F11 and F12 lie outside these runs and need rows of
  // their own.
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
      {SDLK_TAB, KMOD_LSHIFT, kKeyShiftTab},
      // Modifiers with the function keys; Alt wins over Ctrl, Ctrl over Shift.
      {SDLK_F1, KMOD_LSHIFT, 340},
      {SDLK_F10, KMOD_RSHIFT, 349},
      {SDLK_F1, KMOD_LCTRL, 350},
      {SDLK_F5, KMOD_RCTRL, 354},
      {SDLK_F1, KMOD_LALT, 360},
      {SDLK_F10, KMOD_RALT, 369},
      {SDLK_F11, KMOD_LSHIFT, 391},
      {SDLK_F12, KMOD_LSHIFT, 392},
      {SDLK_F11, KMOD_LCTRL, 393},
      {SDLK_F12, KMOD_LCTRL, 394},
      {SDLK_F11, KMOD_LALT, 395},
      {SDLK_F12, KMOD_LALT, 396},
      {SDLK_F5, KMOD_LCTRL | KMOD_LSHIFT, 354},
      {SDLK_F5, KMOD_LALT | KMOD_LCTRL, 364},
      // The left Alt with letters and digits; the right one may be AltGr.
      {SDLK_x, KMOD_LALT, 301},
      {SDLK_a, KMOD_LALT, 286},
      {SDLK_q, KMOD_LALT | KMOD_LSHIFT, 272},
      {SDLK_m, KMOD_LALT | KMOD_LCTRL, 306},
      {SDLK_1, KMOD_LALT, 376},
      {SDLK_9, KMOD_LALT, 384},
      {SDLK_0, KMOD_LALT, 385},
      {SDLK_q, KMOD_RALT, 0},
      {SDLK_UP, KMOD_LALT, kKeyUp},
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

// X11 follows Alt with a letter by the letter as text; other systems do not.
TEST(WindowKeys, TextAfterAltWithALetterIsNoKeyOfItsOwn) {
  struct Event {
    SDL_Keycode symbol;  // 0: text input
    std::uint16_t modifiers;
    const char* text;
    int key_code;
  };
  // Alt+1 swallows the "1" after it, but the "2" that follows at once must come through. Right
  // Alt+q, Alt+F1 and Ctrl+C must not swallow the text after them.
  const std::vector<std::vector<Event>> cases = {
      {{SDLK_x, KMOD_LALT, "", 301}, {0, 0, "x", 0}, {SDLK_y, KMOD_NONE, "", 0}, {0, 0, "y", 'y'}},
      {{SDLK_x, KMOD_LALT, "", 301}, {SDLK_y, KMOD_NONE, "", 0}, {0, 0, "y", 'y'}},
      {{SDLK_1, KMOD_LALT, "", 376}, {0, 0, "1", 0}, {0, 0, "2", '2'}},
      {{SDLK_q, KMOD_RALT, "", 0}, {0, 0, "@", '@'}},
      {{SDLK_F1, KMOD_LALT, "", 360}, {0, 0, "a", 'a'}},
      {{SDLK_c, KMOD_LCTRL, "", 3}, {0, 0, "c", 'c'}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new object for each case, so that an Alt press in one sequence cannot affect the text of
    // the next.
    WindowKeys keys;
    for (const Event& event : cases[i]) {
      const int code = event.symbol != 0 ? keys.key_down(event.symbol, event.modifiers)
                                         : keys.text_input(event.text);
      EXPECT_EQ(code, event.key_code) << "case " << i << ", " << event.symbol << event.text;
    }
  }
}

TEST(WindowKeys, TextInputIsTheCharactersCodePage437Code) {
  EXPECT_EQ(key_code_of_text_input("a"), 'a');
  EXPECT_EQ(key_code_of_text_input("3"), '3');
  EXPECT_EQ(key_code_of_text_input(" "), ' ');
  // In UTF-8 this is two bytes but one character, so the length in bytes cannot decide what counts
  // as one key.
  EXPECT_EQ(key_code_of_text_input("é"), 0x82);
  EXPECT_EQ(key_code_of_text_input("ß"), 0xE1);
  EXPECT_EQ(key_code_of_text_input("€"), 0);   // not in code page 437
  EXPECT_EQ(key_code_of_text_input("ab"), 0);  // no one key
  EXPECT_EQ(key_code_of_text_input(""), 0);
}

// The window holds the 4:3 picture, 640 x 480, at a whole factor.
TEST(WindowScale, TheLargestWholeFactorAtWhichTheFourToThreePictureFits) {
  // The tighter side decides: 1920 x 1080 has room for 3 widths but only 2 heights, so 2. At 959
  // rows one is missing for 2 x 480. A size below 640 x 480 still gives 1, never 0.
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
