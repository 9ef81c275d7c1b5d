/*
 * Builds the lookup tables of one DOS code page and answers which byte shows a given character.
 * The factory fills, for each of the 256 bytes, its character, upper case and terminal glyph, and
 * collects the page's own characters in a sorted list. The reverse lookup searches that list first
 * and falls back on CP437 only for the glyphs that the pages share.
 */
#include "platform/codepage/code_page_table.h"

#include <algorithm>

#include "platform/codepage/code_page_data.h"
#include "platform/codepage/cp437.h"
#include "platform/codepage/utf8.h"
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

namespace {

constexpr char32_t kNoCharacter = 0xFFFD;
constexpr char32_t kNoBreakSpace = 0x00A0;

// Bytes whose glyphs every page keeps from CP437, as DOS fonts kept them.
constexpr bool keeps_cp437_glyph(int byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::unique_ptr<const CodePageTable> CodePageTable::make(int page) {
  const auto data = std::find_if(kCodePageData.begin(), kCodePageData.end(),
                                 [page](const CodePageData& d) { return d.page == page; });
  if (data == kCodePageData.end()) return nullptr;
  auto table = std::make_unique<CodePageTable>();
  table->page_ = page;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    char32_t c = static_cast<char32_t>(byte);
    std::uint8_t upper = byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 32) : b;
    if (byte == 0) {
      c = U' ';
    } else if (keeps_cp437_glyph(byte)) {
      c = cp437_to_unicode(b);
    } else if (byte >= 0x80) {
      c = data->high_characters[static_cast<std::size_t>(byte - 0x80)];
      if (c == 0) c = kNoCharacter;
      upper = data->high_upper[static_cast<std::size_t>(byte - 0x80)];
    }
    table->characters_[b] = c;
    table->upper_[b] = upper;
    if (page == 437) {
      table->glyphs_[b] = cp437_glyph_utf8(b);
    } else {
      // A no-break space becomes a plain blank in the glyph only; characters_ and own_ keep
      // U+00A0, so it still converts back to its own byte.
      append_utf8(c == kNoBreakSpace ? U' ' : c, table->glyphs_[b]);
    }
    if (byte != 0 && !keeps_cp437_glyph(byte) && c != kNoCharacter) table->own_.emplace_back(c, b);
  }
  // Needed by the binary search in byte_of. Pairs sort by character, then byte, so the lowest byte
  // wins if two share a character.
  std::sort(table->own_.begin(), table->own_.end());
  return table;
}

int CodePageTable::byte_of(char32_t character) const {
  if (page_ == 437) return unicode_to_cp437(character);
  const auto found = std::lower_bound(
      own_.begin(), own_.end(), character,
      [](const std::pair<char32_t, std::uint8_t>& own, char32_t c) { return own.first < c; });
  if (found != own_.end() && found->first == character) return found->second;
  // The glyphs of 0x01-0x1F and 0x7F, and the control characters themselves.
  const int cp437 = unicode_to_cp437(character);
  // A CP437 code counts only where this page keeps the glyph: U+263A gives 1, but an é missing
  // from the page finds CP437's 130 and is refused with -1.
  return cp437 >= 0 && keeps_cp437_glyph(cp437) ? cp437 : -1;
}

const CodePageTable& current_code_page() { return machine().code_page(); }

}  // namespace kalvent::platform
