/*
 * Turns UTF-8 into screen bytes with one flag a byte for characters the code page lacks, then
 * recolours those cells. InScreenPage fills both in step, and append and trimmed keep them the
 * same length. MarkLacking changes attributes only, so the text must already be on the screen.
 */
#include "page_text.h"

#include <algorithm>
#include <cstdint>

#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

// The bytes of the UTF-8 character that starts at `at`.
std::size_t CharacterLength(std::string_view utf8, std::size_t at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  // A stray continuation byte counts as one, so the walk still moves on; a lead of 0xE2 gives 3,
  // cut to 2 when two bytes are left.
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, utf8.size() - at);
}

}  // namespace

bool PageText::whole() const {
  return std::find(lacking.begin(), lacking.end(), true) == lacking.end();
}

void PageText::append(const PageText& more) {
  bytes += more.bytes;
  lacking.insert(lacking.end(), more.lacking.begin(), more.lacking.end());
}

void PageText::append(std::string_view plain) {
  bytes += plain;
  lacking.resize(bytes.size(), false);
}

PageText PageText::trimmed() const {
  const std::string kept = toolkit::TrimBlanks(bytes);
  if (kept.empty()) return {};
  const std::size_t first = bytes.find(kept);
  PageText text;
  text.bytes = kept;
  const auto start = lacking.begin() + static_cast<std::ptrdiff_t>(first);
  text.lacking.assign(start, start + static_cast<std::ptrdiff_t>(kept.size()));
  return text;
}

PageText InScreenPage(std::string_view utf8) {
  PageText text;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = CharacterLength(utf8, at);
    const std::string_view character = utf8.substr(at, length);
    const std::string byte = platform::screen_text_from_utf8(character);
    text.bytes += byte.empty() ? '?' : byte[0];
    // A '?' means the page lacks the character, unless the source itself was '?'.
    text.lacking.push_back((byte.empty() || byte[0] == '?') && character != "?");
    at += length;
  }
  return text;
}

void MarkLacking(int column, int row, int width, const PageText& text, std::size_t offset) {
  if (row < 1 || row > platform::kRows) return;
  auto& screen = platform::machine().screen();
  const auto memory = screen.memory();
  bool changed = false;
  for (int cell = 0; cell < width; ++cell) {
    const std::size_t at = offset + static_cast<std::size_t>(cell);
    const int x = column - 1 + cell;
    if (at >= text.lacking.size() || x >= platform::kColumns) break;
    // Cells left of the screen are skipped, as later ones may still be on it.
    if (x < 0 || !text.lacking[at]) continue;
    // Each cell is a character byte, then its attribute: with 80 columns, row 2 and x 3 give byte
    // 167.
    std::uint8_t& attribute =
        memory[2 * static_cast<std::size_t>((row - 1) * platform::kColumns + x) + 1];
    const auto marked = static_cast<std::uint8_t>((attribute & 0xF0) | kLackingInk);
    changed = changed || marked != attribute;
    attribute = marked;
  }
  if (changed) screen.memory_written();
}

}  // namespace kalvent::tour
