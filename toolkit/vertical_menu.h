// Vertical menus: a title and a column of items in a box, a highlight bar
// moved with the cursor keys or put on an item by its digit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvent::toolkit {

// The text-mode menu: a titled box with its left side at column left and its
// top edge at row top, as wide as items[1] (items from index 1), title and
// items in foreground on background, the highlighted item in the highlight
// colours. Starts on `choice` (1 when outside 1..count); Enter returns the
// item in choice and leaves the menu drawn, Esc returns 0 and blanks the
// menu's area. Keys the menu does not handle sound the key tone. The colour
// is 7 on 0 on return.
void ChooseFromMenu(std::string_view title, const std::vector<std::string>& items, float count,
                    float left, float top, float foreground, float background,
                    float highlight_foreground, float highlight_background, float& choice);

}  // namespace kalvent::toolkit
