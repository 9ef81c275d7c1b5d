/*
 * Sets the machine's DOS code page and converts text between that page's bytes and UTF-8, one
 * character at a time through the page's table.
 */
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/utf8.h"
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

void set_code_page(int page) {
  if (page == code_page()) return;
  // The new table is built before the machine is touched, so an unknown page fails with the old
  // one still in place.
  std::unique_ptr<const CodePageTable> table = CodePageTable::make(page);
  if (!table) fail(ErrorCode::kIllegalFunctionCall);
  machine().set_code_page(std::move(table));
}

int code_page() { return machine().code_page().page(); }

std::string utf8_from_screen_text(std::string_view bytes) {
  const CodePageTable& page = current_code_page();
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) append_utf8(page.character(static_cast<std::uint8_t>(byte)), out);
  return out;
}

std::string screen_text_from_utf8(std::string_view utf8) {
  const CodePageTable& page = current_code_page();
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const long character = next_utf8(utf8, at);
    const int byte = character < 0 ? -1 : page.byte_of(static_cast<char32_t>(character));
    // A broken sequence and a character the page lacks each give one '?'. next_utf8 moves at least
    // one byte on even when it fails, so the loop ends.
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

}  // namespace kalvent::platform
