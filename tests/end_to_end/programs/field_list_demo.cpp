// Five field list forms side by side on the real terminal, one of each kind
// (text, whole number, decimal, date, time), filled one after the other, for
// the test that types into them from outside (tmux).
//   field_list_demo RESULT_FILE
// RESULT_FILE gets, per form, its count and its entries on one line.
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal/session.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/fields.h>

namespace {

struct Form {
  const char* label;
  float kind;
  float column;
  float width;
  int foreground;
  int background;
};

constexpr std::array<Form, 5> kForms = {{
    {"Names", 1, 3, 10, 14, 1},
    {"Pieces", 2, 19, 6, 15, 2},
    {"Prices", 3, 31, 7, 0, 3},
    {"Dates", 4, 45, 8, 15, 4},
    {"Times", 5, 59, 8, 0, 7},
}};
constexpr float kFirstRow = 6;

}  // namespace

int main(int argc, char** argv) {
  using namespace kalvent;
  if (argc < 2) return 64;
  try {
    platform::TerminalSession session;
    auto& screen = platform::machine().screen();
    screen.set_colour(7, 0);
    screen.clear();
    toolkit::PrintCentered(2, "Field lists");
    for (const Form& form : kForms) toolkit::PrintFixedWidth(form.column, 4, 0, 11, form.label, 8);
    std::ofstream results(argv[1]);
    for (const Form& form : kForms) {
      screen.set_colour(form.foreground, form.background);
      float row = kFirstRow;
      float width = form.width;
      float count = 0;
      float kind = form.kind;
      std::vector<std::string> values(1);
      toolkit::EditFieldList(form.column, row, width, 10, count, values, kind);
      results << count;
      for (std::size_t e = 1; e < values.size(); ++e) results << "|" << values[e];
      results << "\n" << std::flush;
    }
    screen.set_colour(7, 0);
    toolkit::PrintCentered(20, "All forms done");
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
