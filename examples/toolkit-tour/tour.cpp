/*
 * Shows the main menu in a loop and calls the page for the number chosen; when the page returns,
 * the backdrop and menu are drawn afresh. The table and map paths are settled once before the
 * loop, so repeated visits to a page get the same files. A choice of 0 ends the tour.
 */
#include "tour.h"

#include <string>
#include <vector>

#include "key_watch.h"
#include "pages.h"
#include "sample_map.h"
#include "sample_table.h"
#include "scratch_folder.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

// Items count from 1, so the empty entry fills index 0 and each label's digit equals its index and
// its case in RunTour. A new item needs all three to agree.
const std::vector<std::string> kItems = {
    "",
    "1 Field list form       ",
    "2 dBASE table browser   ",
    "3 Number text           ",
    "4 Calendar              ",
    "5 Screen images, shell  ",
    "6 Boxes and texts       ",
    "7 Line drawing          ",
    "8 Text routines         ",
};

void DrawMainScreen() {
  Backdrop("kalvent toolkit tour",
           " Up Down or a digit: choose   Enter: open   Esc: leave the tour");
  Ink(kInk);
  toolkit::PrintCentered(3, "One screen for each family of the toolkit's routines.");
  toolkit::PrintCentered(4, "Esc on any screen leads back here.");
}

}  // namespace

void RunTour(const Places& places) {
  // Declared first and so destroyed last, after the key watch, on every way out.
  const ScratchFolder scratch;
  const WatchedKeys keys;
  const std::filesystem::path table =
      places.table ? *places.table : WriteSampleTable(scratch.path());
  const std::filesystem::path map = WriteSampleMap(scratch.path());
  // Kept outside the loop, so the next menu call receives the last choice, not 1.
  float choice = 1;
  while (true) {
    DrawMainScreen();
    toolkit::ChooseFromMenu(MenuTitle("Families", kItems), kItems,
                            static_cast<float>(kItems.size() - 1), 27, 7, kFieldInk, kPaper, 0, 7,
                            choice);
    switch (static_cast<int>(choice)) {
      case 0:
        return;
      case 1:
        FormsPage(keys.watch());
        break;
      case 2:
        TablePage(keys.watch(), table, places.code_page_given);
        break;
      case 3:
        NumbersPage(keys.watch());
        break;
      case 4:
        CalendarPage(keys.watch());
        break;
      case 5:
        ImagesPage(keys.watch());
        break;
      case 6:
        BoxesPage();
        break;
      case 7:
        DrawingPage(places, map);
        break;
      case 8:
        TextPage(keys.watch());
        break;
      default:
        break;
    }
  }
}

}  // namespace kalvent::tour
