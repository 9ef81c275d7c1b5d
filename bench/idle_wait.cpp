// A field editor, the text-mode menu or the pick list waiting for a key on
// the real terminal, for bench/idle_wait.sh to watch from outside.
//   idle_wait PID_FILE [text|integer|decimal|date|time|menu|list]
// Every field's cursor cell is row 7, column 22; the menu stands at column
// 20, row 5, the list at column 50, row 10.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/session.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/file_choice.h>
#include <kalvent/toolkit/menus.h>

namespace {

using namespace kalvent;

// Serves the editors that share this signature, at column 22, row 7, with a width of 8. The text
// comes in by value, so whatever the editor leaves in it is dropped on return.
void EditWith(void (*edit)(float, float, float, std::string&, float&), std::string text) {
  float field_number = 1;
  edit(22, 7, 8, text, field_number);
}

void ChooseFruit() {
  // Items are numbered from 1: the empty element 0 fills the unused place, and the count passed
  // below is 3, not the vector's size of 4.
  const std::vector<std::string> items = {"", "Apples    ", "Pears     ", "Plums     "};
  float choice = 1;
  toolkit::ChooseFromMenu("Fruit", items, 3, 20, 5, 15, 1, 0, 7, choice);
}

void PickFruit() {
  const std::vector<std::string> names = {"", "APPLES.HTM", "PEARS.HTM", "PLUMS.HTM"};
  float chosen = 1;
  toolkit::PickFromList(names, 3, 50, 10, 12, 5, chosen);
}

// The keys are the names accepted as the second argument. The date and time editors take no width,
// so they cannot go through EditWith and get lambdas with their own variables.
const std::map<std::string, std::function<void()>> kWaits = {
    {"text", [] { EditWith(toolkit::EditTextField, "BOOKMARK"); }},
    {"integer", [] { EditWith(toolkit::EditIntegerField, "42"); }},
    {"decimal", [] { EditWith(toolkit::EditDecimalField, "3.25"); }},
    {"date",
     [] {
       std::string text = "24-12-26";
       float field_number = 1;
       toolkit::EditDateField(22, 7, text, field_number);
     }},
    {"time",
     [] {
       std::string text = "09:30:00";
       float field_number = 1;
       toolkit::EditTimeField(22, 7, text, field_number);
     }},
    {"menu", ChooseFruit},
    {"list", PickFruit},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const auto wait = kWaits.find(argc > 2 ? argv[2] : "text");
  // An unknown name is refused here, before the session takes over the terminal.
  if (wait == kWaits.end()) return 64;
  try {
    platform::TerminalSession session;
    auto& screen = platform::machine().screen();
    screen.set_colour(15, 1);
    screen.clear();
    screen.locate(7, 5);
    screen.write("Output File :");
    {
      // The number goes to a neighbouring file first, and the rename puts it in place in one step,
      // so a watcher that finds PID_FILE finds it complete. The temporary stream closes at the end
      // of its statement, which flushes it before the rename.
      const std::string temporary = std::string(argv[1]) + ".part";
      std::ofstream(temporary) << ::getpid() << "\n";
      std::rename(temporary.c_str(), argv[1]);
    }
    wait->second();
  } catch (const platform::FatalError& error) {
    // The session was destroyed as the exception left the try block, so the report is written
    // after it has ended.
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
