// Splitting a line into pieces, and replacing text. A piece runs from its
// start to the next blank (character 32) or the end of the line; pieces are
// separated by exactly one blank, so two blanks in a row hold an empty piece.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::toolkit {

// The text with its first occurrence of `find` replaced; the text itself when
// `find` is empty or does not occur.
std::string ReplaceFirst(std::string_view text, std::string_view find,
                         std::string_view replacement);

// The characters before the first blank or NUL, padded with blanks to the
// text's length.
std::string CutAtBlank(std::string_view text);

// The numbers of the text's pieces, read by NumberFromText (number_text.h)
// and stored single-precision in numbers[1] to numbers[count]; an empty
// piece reads 0. Returns 1, or 0 for an empty text with count and numbers
// untouched. The array grows when it is too short.
std::int16_t SplitNumbers(std::string_view text, float& count, std::vector<float>& numbers);

// The program's command line as DOS prepared it (platform::Machine), split
// into pieces: piece i is appended to words[i], which is not emptied first,
// and count is set. Returns 1, or 0 for an empty line with count and words
// untouched. The array grows when it is too short.
std::int16_t SplitCommandLine(float& count, std::vector<std::string>& words);

}  // namespace kalvent::toolkit
