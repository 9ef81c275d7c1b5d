// Draws a menu and a form on the headless machine with keys given in
// advance, prints the screen, and says whether it came out as it should.
#include <iostream>
#include <string>
#include <vector>

#include <kalvent/toolkit.h>

int main() {
  using namespace kalvent;
  auto machine = platform::install_headless();
  machine.keys.press(platform::kKeyDown).press(platform::kKeyEnter);
  machine.keys.type("Ada").press(platform::kKeyEnter).type("Grace").press(platform::kKeyEnter);
  machine.keys.press(platform::kKeyEnter);

  float choice = 1;
  toolkit::ChooseFromMenu("Outside", {"", "Menu item", "Form item"}, 2, 30, 3, 15, 1, 0, 7, choice);
  std::vector<std::string> names{""};
  float row = 10, width = 12, count = 0, kind = 1;
  toolkit::EditFieldList(20, row, width, 5, count, names, kind);

  for (int y = 0; y < platform::kRows; ++y) std::cout << machine.screen.row_text(y) << '\n';
  const bool right = choice == 2 && count == 2 && names[1].starts_with("Ada") &&
                     names[2].starts_with("Grace") &&
                     machine.screen.row_text(3).find("Outside") != std::string::npos &&
                     machine.screen.row_text(9).find("[Ada") != std::string::npos;
  std::cout << (right ? "outside program: menu and form as expected\n"
                      : "outside program: WRONG\n");
  return right ? 0 : 1;
}
