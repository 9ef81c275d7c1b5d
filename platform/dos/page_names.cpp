/*
 * Converts file names between host UTF-8 and bytes of the current code page, and upper-cases page
 * bytes. Both host-to-page functions decode one character at a time and share one filter; they
 * differ only in whether an unmappable character rejects the name or is skipped.
 */
#include "platform/dos/page_names.h"

#include "platform/codepage/code_page_table.h"
#include "platform/codepage/cp437.h"
#include "platform/codepage/utf8.h"
#include <kalvent/platform/code_page.h>

namespace kalvent::platform {

namespace {

// The byte of a host name's character, or -1: a name holds no control glyph.
int name_byte(const CodePageTable& page, long character) {
  if (character < 0) return -1;
  if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
  const int byte = page.byte_of(static_cast<char32_t>(character));
  // A page byte below 0x80 is refused too: a glyph the page keeps at 0x01 gives -1, not a control
  // byte in the name.
  return byte >= 0x80 ? byte : -1;
}

}  // namespace

std::optional<std::string> page_form_of_host_name(std::string_view host_name) {
  const CodePageTable& page = current_code_page();
  std::string form;
  for (std::size_t at = 0; at < host_name.size();) {
    // next_utf8 moves `at` forward; the loop has no other step.
    const int byte = name_byte(page, next_utf8(host_name, at));
    if (byte < 0) return std::nullopt;
    form += static_cast<char>(byte);
  }
  // An empty host name gives an empty string, not nullopt.
  return form;
}

std::string held_page_bytes(std::string_view host_name) {
  const CodePageTable& page = current_code_page();
  std::string held;
  for (std::size_t at = 0; at < host_name.size();) {
    const int byte = name_byte(page, next_utf8(host_name, at));
    if (byte >= 0) held += static_cast<char>(byte);
  }
  return held;
}

char upper_in_page(char byte) {
  // Through uint8_t first, since a signed char would make bytes from 0x80 up negative.
  return static_cast<char>(current_code_page().upper(static_cast<std::uint8_t>(byte)));
}

std::string upper_in_page(std::string_view text) {
  const CodePageTable& page = current_code_page();
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(page.upper(static_cast<std::uint8_t>(c)));
  return upper;
}

std::string host_form_of_page_text(std::string_view text) {
  // 437 as it always was: its blank 0xFF is a plain blank there.
  return code_page() == 437 ? cp437_to_utf8(text) : utf8_from_screen_text(text);
}

}  // namespace kalvent::platform
