// The lines on which the passes show where they are: a label and a file
// position on a row from column 3, and the kept text of the last link tag.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::remover {

inline constexpr int kProgressColumn = 3;
inline constexpr int kLinkProgressRow = 8;
inline constexpr int kTagDisplayRow = 9;
inline constexpr int kHeadingProgressRow = 10;
inline constexpr std::size_t kTagDisplayWidth = 56;

// At the row, column 3: the label, then the position as numbers are written
// to the screen (" 65 ": the place of a sign, the digits, one blank), as a line.
void ShowPosition(int row, std::string_view label, std::int64_t position);
// At row 9, column 3: "[", the text cut or padded with blanks to 56, "]", as a line.
void ShowKeptText(std::string_view kept_text);

}  // namespace kalvent::remover
