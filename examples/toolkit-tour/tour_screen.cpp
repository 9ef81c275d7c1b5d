/*
 * Draws the parts the tour's pages share and waits for their keys, all through the one platform
 * machine. The current colour is state of its screen, so callers print in whatever Backdrop or Ink
 * set last.
 */
#include "tour_screen.h"

#include <kalvent/toolkit.h>

namespace kalvent::tour {

using platform::machine;

void Backdrop(std::string_view title, std::string_view help) {
  auto& screen = machine().screen();
  screen.set_colour(kInk, kPaper);
  screen.clear();
  Ink(kTitleInk);
  toolkit::PrintCentered(1, title);
  toolkit::PrintFixedWidth(1, 25, kHelpPaper, 0, help, 80);
  screen.set_colour(kInk, kPaper);
}

void Ink(int foreground) { machine().screen().set_colour(foreground, kPaper); }

int ReadKey() {
  // Shows what has been drawn before the wait blocks.
  machine().display().refresh();
  return *machine().keyboard().read_key(platform::Keyboard::kForever);
}

void Status(std::string_view text) {
  auto& screen = machine().screen();
  // Kept so that a status line leaves the caller's colours unchanged.
  const int foreground = screen.foreground();
  const int background = screen.background();
  toolkit::PrintFixedWidth(3, kStatusRow, kPaper, kFieldInk, text, 76);
  screen.set_colour(foreground, background);
}

std::string MenuTitle(std::string_view title, const std::vector<std::string>& items) {
  const std::size_t width = items.size() > 1 ? items[1].size() : 0;
  return std::string(title.substr(0, width));
}

}  // namespace kalvent::tour
