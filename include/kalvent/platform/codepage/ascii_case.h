// The letter case DOS knew: only a-z and A-Z have another case; every other
// byte, code page 437 letters above 127 included, stays as it is.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kalvent::platform {

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string upper_ascii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](char c) { return upper_ascii(c); });
  return result;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_ascii(x) == upper_ascii(y);
         });
}

}  // namespace kalvent::platform
