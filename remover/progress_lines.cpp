#include "remover/progress_lines.h"

#include <string>

#include "platform/machine.h"

namespace kalvent::remover {

std::string number_form(std::int64_t value) {
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  return text;
}

void ShowPosition(int row, std::string_view label, std::int64_t position) {
  auto& screen = platform::machine().screen();
  screen.locate(row, kProgressColumn);
  screen.write(label);
  screen.write_line(number_form(position));
}

void ShowKeptText(std::string_view kept_text) {
  std::string line(kTagDisplayWidth + 2, ' ');
  line.front() = '[';
  line.back() = ']';
  line.replace(1, std::min(kept_text.size(), kTagDisplayWidth), kept_text.substr(0, kTagDisplayWidth));
  auto& screen = platform::machine().screen();
  screen.locate(kTagDisplayRow, kProgressColumn);
  screen.write_line(line);
}

}  // namespace kalvent::remover
