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
inline constexpr int kKeyF11 = 389;
inline constexpr int kKeyF12 = 390;

constexpr int function_key(int n) { return n <= 10 ? kKeyF1 + n - 1 : kKeyF11 + n - 11; }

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
