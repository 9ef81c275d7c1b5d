// The character classes that the readers of command lines and text files
// share. Plain ASCII; a byte of a text file comes as an int, -1 for the end.
#pragma once

namespace kalvent::platform {

constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace kalvent::platform
