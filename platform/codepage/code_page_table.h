// One code page as the machine uses it, built once when the page is set:
// each byte's character and glyph, the byte of each character, and the
// page's letter case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalvent::platform {

class CodePageTable {
 public:
  // nullptr for a page that is not one of the DOS pages.
  static std::unique_ptr<const CodePageTable> make(int page);

  int page() const { return page_; }
  // The byte's character: 0x00 a blank, 0x01-0x1F and 0x7F CP437's glyphs,
  // U+FFFD for a byte the page leaves without a character.
  char32_t character(std::uint8_t byte) const { return characters_[byte]; }
  // UTF-8 of what a terminal shows for the byte; blanks as plain blanks.
  const std::string& glyph_utf8(std::uint8_t byte) const { return glyphs_[byte]; }
  // The byte that shows the character, or -1 when the page lacks it.
  int byte_of(char32_t character) const;
  // The page's upper case of a byte (a-z and the page's own letters).
  std::uint8_t upper(std::uint8_t byte) const { return upper_[byte]; }

 private:
  int page_ = 437;
  std::array<char32_t, 256> characters_{};
  std::array<std::string, 256> glyphs_;
  std::array<std::uint8_t, 256> upper_{};
  std::vector<std::pair<char32_t, std::uint8_t>> own_;  // sorted by character
};

// The machine's current page.
const CodePageTable& current_code_page();

}  // namespace kalvent::platform
