// Text and calendar routines: splitting, replacing, trimming, file name
// extensions, the command line's words, and the day of the week.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// Splitting a line into pieces, and replacing text. A piece runs from its
// start to the next blank (character 32) or the end of the line; pieces are
// separated by exactly one blank, so two blanks in a row hold an empty piece.

// The text with its first occurrence of `find` replaced; the text itself when
// `find` is empty or does not occur.
KALVENT_API std::string ReplaceFirst(std::string_view text, std::string_view find,
                                     std::string_view replacement);

// The characters before the first blank or NUL, padded with blanks to the
// text's length.
KALVENT_API std::string CutAtBlank(std::string_view text);

// The numbers of the text's pieces, read by NumberFromText (<kalvent/toolkit/numbers.h>)
// and stored single-precision in numbers[1] to numbers[count]; an empty
// piece reads 0. Returns 1, or 0 for an empty text with count and numbers
// untouched. The array grows when it is too short.
KALVENT_API std::int16_t SplitNumbers(std::string_view text, float& count,
                                      std::vector<float>& numbers);

// The program's command line as DOS prepared it (platform::Machine), split
// into pieces: piece i is appended to words[i], which is not emptied first,
// and count is set. Returns 1, or 0 for an empty line with count and words
// untouched. The array grows when it is too short.
KALVENT_API std::int16_t SplitCommandLine(float& count, std::vector<std::string>& words);

// Small text routines: a file name's extension, blank-separated words, the
// blanks around a text, the text before a NUL. A blank is character 32 only.

// Appends "." and the extension to a name without a point; replaces
// everything from the first point on when the name does not already end in
// the extension's letters (a-z and A-Z taken alike). An empty name stays
// empty. It looks at the name's end, not at what follows the point:
// "X.YHTM" already ends in "HTM".
KALVENT_API void ForceExtension(std::string& name, std::string_view extension);

// Stores the words of the text in words[1] to words[count] and returns the
// count; a run of blanks separates two words once. The array grows when it
// is too short; no other entry changes, and a text of blanks changes nothing.
// A 32768th word is "Overflow", with the first 32767 already stored.
KALVENT_API std::int16_t SplitWords(std::string_view text, std::vector<std::string>& words);

// The text without its leading and trailing blanks.
KALVENT_API std::string TrimBlanks(std::string_view text);

// The characters before the first NUL; the whole text when it has none.
KALVENT_API std::string TextBeforeNul(std::string_view text);

// The weekday of a date, and the length of its month, in the Gregorian
// calendar for every year from 1 (years divisible by 100 are leap years only
// when divisible by 400).

// 1 = Monday ... 7 = Sunday; days_in_month gets the month's length. The day
// is counted on from the first of the month, unchecked (day 0 is the last
// day of the month before). Any year a float holds is right, however far.
// A month outside 1-12, a year below 1, or a NaN or infinite argument is
// "Illegal function call".
KALVENT_API std::int16_t DayOfWeek(float day, float month, float year, float& days_in_month);

}  // namespace kalvent::toolkit
