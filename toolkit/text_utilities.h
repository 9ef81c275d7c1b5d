// Small text routines: a file name's extension, blank-separated words, the
// blanks around a text, the text before a NUL. A blank is character 32 only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::toolkit {

// Appends "." and the extension to a name without a point; replaces
// everything from the first point on when the name does not already end in
// the extension's letters (a-z and A-Z taken alike). An empty name stays
// empty. It looks at the name's end, not at what follows the point:
// "X.YHTM" already ends in "HTM".
void ForceExtension(std::string& name, std::string_view extension);

// Stores the words of the text in words[1] to words[count] and returns the
// count; a run of blanks separates two words once. The array grows when it
// is too short; no other entry changes, and a text of blanks changes nothing.
// A 32768th word is "Overflow", with the first 32767 already stored.
std::int16_t SplitWords(std::string_view text, std::vector<std::string>& words);

// The text without its leading and trailing blanks.
std::string TrimBlanks(std::string_view text);

// The characters before the first NUL; the whole text when it has none.
std::string TextBeforeNul(std::string_view text);

}  // namespace kalvent::toolkit
