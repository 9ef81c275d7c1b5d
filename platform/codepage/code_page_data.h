// The generated tables of the DOS code pages: the upper half of each page
// (bytes 0x80-0xFF), as characters and as the page's own upper case.
#pragma once

#include <array>
#include <cstdint>

namespace kalvent::platform {

struct CodePageData {
  int page;
  std::array<char32_t, 128> high_characters;  // 0: no character
  std::array<std::uint8_t, 128> high_upper;
};

extern const std::array<CodePageData, 14> kCodePageData;

}  // namespace kalvent::platform
