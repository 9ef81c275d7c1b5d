// What every screen of the tour shares: the backdrop, the key wait, the
// status line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvent::tour {

inline constexpr int kPaper = 1;      // blue
inline constexpr int kInk = 7;        // light grey
inline constexpr int kTitleInk = 14;  // yellow
inline constexpr int kFieldInk = 15;  // white
inline constexpr int kHelpPaper = 3;  // cyan
inline constexpr int kStatusRow = 23;

// The screen cleared to the tour's colours, the title centred on row 1 and
// the keys of this screen on row 25; the colour is ink on paper after.
void Backdrop(std::string_view title, std::string_view help);

// The colour for text on the backdrop.
void Ink(int foreground);

// Waits for one key and gives its key code (256 + scan code when extended).
int ReadKey();

// A line of news on the status row, replacing the one before.
void Status(std::string_view text);

// A title for ChooseFromMenu cut to the menu's box, which is as wide as its
// first item: the routine writes a title as it stands, over the box's side.
std::string MenuTitle(std::string_view title, const std::vector<std::string>& items);

}  // namespace kalvent::tour
