// One toolkit routine waiting for keys on the real terminal, for the tests
// that end it from outside, with signals or keys.
//   routine_demo READY_FILE ROUTINE
// ROUTINE: text, integer, decimal, date, time, form, pick, menu, shell, or
// hello: "hello" in a field of 5 at row 1, column 1. READY_FILE appears once
// the routine's screen is up.
#include <string>
#include <vector>

#include "platform/terminal/session.h"
#include "ready_file.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/file_choice.h>
#include <kalvent/toolkit/menus.h>
#include <kalvent/toolkit/screen_images.h>

namespace {

using namespace kalvent;

void Run(const std::string& routine, const std::string& ready) {
  auto& screen = platform::machine().screen();
  screen.set_colour(7, 0);
  screen.clear();
  toolkit::PrintCentered(2, "Routine " + routine);
  screen.set_colour(0, 7);
  // The routine draws before its first key wait, when the display catches up.
  announce_ready(ready);
  std::string text = "12";
  float field = 1;
  if (routine == "text") toolkit::EditTextField(10, 5, 20, text, field);
  if (routine == "hello") {
    text = "hello";
    toolkit::EditTextField(1, 1, 5, text, field);
  }
  if (routine == "integer") toolkit::EditIntegerField(10, 5, 6, text, field);
  if (routine == "decimal") toolkit::EditDecimalField(10, 5, 8, text, field);
  if (routine == "date") toolkit::EditDateField(10, 5, text, field);
  if (routine == "time") toolkit::EditTimeField(10, 5, text, field);
  if (routine == "form") {
    float row = 5, width = 10, count = 0, kind = 1;
    std::vector<std::string> values(1);
    toolkit::EditFieldList(10, row, width, 5, count, values, kind);
  }
  if (routine == "pick") {
    const std::vector<std::string> names = {"", "ONE.HTM", "TWO.HTM", "THREE.HTM"};
    float chosen = 1;
    toolkit::PickFromList(names, 3, 10, 5, 12, 3, chosen);
  }
  if (routine == "menu") {
    const std::vector<std::string> items = {"", "1 Open ", "2 Save ", "3 Quit "};
    float choice = 1;
    toolkit::ChooseFromMenu("Menu", items, 3, 10, 5, 15, 1, 0, 7, choice);
  }
  if (routine == "shell") toolkit::RunCommandKeepingScreen("echo in the shell; read line");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  try {
    platform::TerminalSession session;
    Run(argv[2], argv[1]);
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
