// A program of one's own built on the toolkit, as the README shows one, for
// the tests of what its fatal reports say.
//   own_program table   opens NOPE.DBF, which is not there
//   own_program keys    shows a menu without making a TerminalMachine
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>
#include <kalvent/toolkit/menus.h>

int main(int argc, char** argv) {
  using namespace kalvent;
  if (argc < 2) return 64;
  const std::string_view mode = argv[1];
  try {
    if (mode == "table") {
      const toolkit::Table table("NOPE.DBF");
    }
    if (mode == "keys") {
      const std::vector<std::string> items{"", "1 Hello ", "2 World "};
      float choice = 1;
      toolkit::ChooseFromMenu("Choose", items, 2, 34, 8, 15, 1, 0, 7, choice);
    }
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
