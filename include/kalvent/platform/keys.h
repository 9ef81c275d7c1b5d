// Key codes: the character code of an ordinary key, 256 plus the scan code
// of an extended key.
#pragma once

#include <string>
#include <string_view>

namespace kalvent::platform {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyShiftTab = 271;
inline constexpr int kKeyF1 = 315;
inline constexpr int kKeyF10 = 324;
inline constexpr int kKeyHome = 327;
inline constexpr int kKeyUp = 328;
inline constexpr int kKeyPgUp = 329;
inline constexpr int kKeyLeft = 331;
inline constexpr int kKeyRight = 333;
inline constexpr int kKeyEnd = 335;
inline constexpr int kKeyDown = 336;
inline constexpr int kKeyPgDn = 337;
inline constexpr int kKeyIns = 338;
inline constexpr int kKeyDel = 339;
// Shift, Ctrl and Alt with F1-F10: ten codes each, F1 first.
inline constexpr int kKeyShiftF1 = 340;
inline constexpr int kKeyCtrlF1 = 350;
inline constexpr int kKeyAltF1 = 360;
// Alt with 1 .. 9 is 376 .. 384; Alt-0 comes after them, as on the keyboard.
inline constexpr int kKeyAlt1 = 376;
inline constexpr int kKeyAlt0 = 385;
inline constexpr int kKeyF11 = 389;
inline constexpr int kKeyF12 = 390;
inline constexpr int kKeyShiftF11 = 391;
inline constexpr int kKeyShiftF12 = 392;
inline constexpr int kKeyCtrlF11 = 393;
inline constexpr int kKeyCtrlF12 = 394;
inline constexpr int kKeyAltF11 = 395;
inline constexpr int kKeyAltF12 = 396;

// The modifier that counts for a function key, each over those before it:
// with several held, Alt wins over Ctrl and Ctrl over Shift, as in the PC's
// keyboard tables.
enum class Held { kNone, kShift, kCtrl, kAlt };

// F1 .. F12, alone or with a modifier.
constexpr int function_key(int n, Held held = Held::kNone) {
  const int step = static_cast<int>(held);
  if (n <= 10) {
    constexpr int kFirst[] = {kKeyF1, kKeyShiftF1, kKeyCtrlF1, kKeyAltF1};
    return kFirst[step] + n - 1;
  }
  return held == Held::kNone ? kKeyF11 + n - 11 : kKeyShiftF11 + 2 * (step - 1) + n - 11;
}

// Alt with a letter (either case) or a digit: 256 plus the key's scan code;
// 0 for any other character. Scan codes follow the PC's rows from 0x10
// ("Q"); the blanks stand for the keys between the letters.
constexpr int alt_key(char c) {
  if (c >= '1' && c <= '9') return kKeyAlt1 + c - '1';
  if (c == '0') return kKeyAlt0;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return 0;
  constexpr std::string_view kLetterRows = "QWERTYUIOP    ASDFGHJKL     ZXCVBNM";
  return 256 + 0x10 + static_cast<int>(kLetterRows.find(c));
}

// What the keyboard yields for a key: one character, or NUL and the scan code.
inline std::string key_characters(int key_code) {
  if (key_code < 256) return std::string(1, static_cast<char>(key_code));
  return std::string{'\0', static_cast<char>(key_code - 256)};
}

// The key code formed from the keyboard's one or two characters; 0 for none.
constexpr int key_code_of(std::string_view characters) {
  if (characters.empty()) return 0;
  if (characters.size() >= 2 && characters[0] == '\0')
    return 256 + static_cast<unsigned char>(characters[1]);
  return static_cast<unsigned char>(characters[0]);
}

}  // namespace kalvent::platform
