// Menus: the text-mode vertical menu and the graphic menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// Vertical menus: a title and a column of items in a box, a highlight bar
// moved with the cursor keys or put on an item by its digit.

// The text-mode menu: a titled box with its left side at column left and its
// top edge at row top, as wide as items[1] (items from index 1), title and
// items in foreground on background, the highlighted item in the highlight
// colours. Starts on `choice` (1 when outside 1..count); Enter returns the
// item in choice and leaves the menu drawn, Esc returns 0 and blanks the
// menu's area. Keys the menu does not handle sound the key tone. The colour
// is 7 on 0 on return.
KALVENT_API void ChooseFromMenu(std::string_view title, const std::vector<std::string>& items,
                                float count, float left, float top, float foreground,
                                float background, float highlight_foreground,
                                float highlight_background, float& choice);

// The graphic menu: a title and a column of items in a frame drawn with
// lines on the graphics screen (8 x 14 character cells), a bar image moved
// over the items by exclusive-or. The keys are the text-mode menu's; keys
// it does not handle are ignored without a tone.

// Title at text row `row`, items (from index 1, as wide as items[1]) from
// row + 2, all from text column `column`; frame and separator in the current
// colour, the bar in colour 11. Starts on `choice` (1 when outside
// 1..count); returns the item Enter was pressed on, or -1 for Esc, and
// leaves the frame's rectangle black either way.
//
// Items that would reach below the screen's bottom (with the frame's edge)
// are shown a page at a time, the frame as high as a page: PgDn and PgUp
// move the bar a page on or back, the other keys move it over all items
// and turn the page with it, and the title row ends in "page P of Q" (the
// title cut to make room). Whatever the count and the places, the work and
// the memory are bounded by what the screen shows.
KALVENT_API void ChooseFromGraphicMenu(std::string_view title,
                                       const std::vector<std::string>& items, float count,
                                       float column, float row, float& choice);

}  // namespace kalvent::toolkit
