/*
 * Progress text is laid out in fixed arrays on the stack, then written at one column of the
 * machine's screen, which is looked up anew at each call.
 */
#include "remover/progress_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include <kalvent/platform/machine.h>

namespace kalvent::remover {

namespace {

// Written into a buffer of its own: the passes show one for every tag.
std::string_view format_number(std::int64_t value, std::array<char, 24>& buffer) {
  buffer[0] = value < 0 ? '-' : ' ';
  // Negating as unsigned also covers the lowest 64-bit value, whose positive counterpart does not
  // fit in std::int64_t.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The sign has the first place and the last is held back for the blank; the 22 between exceed
  // the 19 digits a magnitude can have, so the conversion always fits.
  char* end = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size() - 1, magnitude).ptr;
  *end++ = ' ';
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

}  // namespace

void ShowPosition(int row, std::string_view label, std::int64_t position) {
  auto& screen = platform::machine().screen();
  std::array<char, 24> buffer;
  screen.locate(row, kProgressColumn);
  screen.write(label);
  screen.write_line(format_number(position, buffer));
}

void ShowKeptText(std::string_view kept_text) {
  std::array<char, kTagDisplayWidth + 2> line;
  line.fill(' ');
  line.front() = '[';
  line.back() = ']';
  // Longer text stops before the closing bracket at index 57; shorter text leaves the blanks of
  // the fill.
  const std::size_t shown = std::min(kept_text.size(), kTagDisplayWidth);
  std::copy_n(kept_text.begin(), shown, line.begin() + 1);
  auto& screen = platform::machine().screen();
  screen.locate(kTagDisplayRow, kProgressColumn);
  screen.write_line(std::string_view(line.data(), line.size()));
}

}  // namespace kalvent::remover
