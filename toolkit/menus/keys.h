// The keys of the vertical menus, which the text-mode and the graphic menu
// read alike: arrows, Home and End move, a digit up to the count moves,
// Enter and Esc end the choice. What a menu does with other keys is its own.
#pragma once

#include <cstdint>

namespace kalvent::toolkit {

enum class MenuKeyAction {
  kMove,   // to the item in `to` (which may be the current one)
  kStay,   // Up on the first, Down on the last, a digit above the count
  kEnter,  // choose the current item
  kEsc,    // choose nothing
  kOther,  // a key the menus do not handle
};

struct MenuKey {
  MenuKeyAction action;
  std::int64_t to = 0;
};

MenuKey MenuKeyOf(int key, std::int64_t current, std::int64_t count);

}  // namespace kalvent::toolkit
