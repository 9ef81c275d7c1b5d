/*
 * Turns a key code into a menu action from the current item and the count alone; it keeps no state
 * and draws nothing, so the calling menu carries out the move.
 */
#include "toolkit/menus/keys.h"

#include <kalvent/platform/keys.h>

namespace kalvent::toolkit {

MenuKey MenuKeyOf(int key, std::int64_t current, std::int64_t count) {
  switch (key) {
    case platform::kKeyUp:
      return current > 1 ? MenuKey{MenuKeyAction::kMove, current - 1}
                         : MenuKey{MenuKeyAction::kStay};
    case platform::kKeyDown:
      return current < count ? MenuKey{MenuKeyAction::kMove, current + 1}
                             : MenuKey{MenuKeyAction::kStay};
    case platform::kKeyHome:
      return {MenuKeyAction::kMove, 1};
    case platform::kKeyEnd:
      return {MenuKeyAction::kMove, count};
    case platform::kKeyEnter:
      return {MenuKeyAction::kEnter};
    case platform::kKeyEsc:
      return {MenuKeyAction::kEsc};
    default:
      // "0" is no item number: it is a key the menus do not handle.
      if (key >= '1' && key <= '9') {
        // The character code less '0' is the item number: with 5 items, '3' moves to 3 and '7'
        // stays. Items above 9 have no digit of their own.
        return key - '0' <= count ? MenuKey{MenuKeyAction::kMove, key - '0'}
                                  : MenuKey{MenuKeyAction::kStay};
      }
      return {MenuKeyAction::kOther};
  }
}

}  // namespace kalvent::toolkit
