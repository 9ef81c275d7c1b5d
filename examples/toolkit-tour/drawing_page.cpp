// Line drawing: the graphics family's own program, kalvent-draw, shows a
// graphic menu of the drawings and the chosen one in a window; the tour runs
// it as a command with its screen kept.
#include <kalvent/toolkit.h>

#include <string>

#include "pages.h"
#include "tour_screen.h"

namespace kalvent::tour {

namespace {

constexpr std::size_t kLongestCommand = 124;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void DrawingPage(const Places& places) {
  Backdrop("Line drawing", " Enter: open kalvent-draw  Esc: back");
  Ink(kInk);
  toolkit::PrintCentered(4, "The graphics screen (640x350, 16 colours) shows in a 4:3 window.");
  toolkit::PrintCentered(
      5, "kalvent-draw lists the drawings in a graphic menu (ChooseFromGraphicMenu),");
  toolkit::PrintCentered(6, "shows the chosen one with ShowVectorDrawing and its lines cut to");
  toolkit::PrintCentered(7, "the viewport (ClippedLine); Esc or Enter leaves each.");
  Ink(kTitleInk);
  toolkit::PrintCentered(9, places.drawings.string());
  const std::string command = Quoted(places.draw_program) + " " + Quoted(places.drawings.string());
  while (true) {
    const int key = ReadKey();
    if (key == platform::kKeyEsc) return;
    if (key != platform::kKeyEnter) continue;
    if (command.size() > kLongestCommand) {
      Status("The paths are too long for a command line here.");
      continue;
    }
    // kalvent-draw would end at once with this report, which the screen
    // given back would cover.
    if (!platform::display_named()) {
      Status(platform::error_name(platform::ErrorCode::kNoDisplay));
      continue;
    }
    toolkit::RunCommandKeepingScreen(command);
    Status("kalvent-draw has ended.");
  }
}

}  // namespace kalvent::tour
