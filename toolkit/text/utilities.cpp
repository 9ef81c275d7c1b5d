/*
 * Adjusts a file name in place, and trims, cuts or splits text into new strings. SplitWords relies
 * on TrimBlanks, so its loop starts on a word and ends on one.
 */
#include <algorithm>
#include <limits>

#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {

namespace {

constexpr char kBlank = ' ';
// The count is returned as a 16-bit number; one word more would wrap it.
constexpr std::size_t kMostWords = std::numeric_limits<std::int16_t>::max();

}  // namespace

void ForceExtension(std::string& name, std::string_view extension) {
  if (name.empty()) return;
  const std::size_t point = name.find('.');
  if (point == std::string::npos) {
    name += '.';
    name += extension;
    return;
  }
  // The min keeps the subtraction from wrapping when the name is shorter than the extension.
  const std::string_view ending =
      std::string_view(name).substr(name.size() - std::min(name.size(), extension.size()));
  if (platform::equal_ignoring_case(ending, extension)) return;
  // The cut is at the first point, so "A.B.C" with "HTM" becomes "A.HTM".
  name.resize(point + 1);
  name += extension;
}

std::int16_t SplitWords(std::string_view text, std::vector<std::string>& words) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty()) return 0;
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < trimmed.size()) {
    const std::size_t end = std::min(trimmed.find(kBlank, start), trimmed.size());
    // Tested before the count rises, so the words already stored stay within the 16-bit result.
    if (count == kMostWords) platform::fail(platform::ErrorCode::kOverflow);
    ++count;
    if (words.size() <= count) words.resize(count + 1);
    words[count] = trimmed.substr(start, end - start);
    // After the last word this is npos, which is beyond the size and ends the loop.
    start = trimmed.find_first_not_of(kBlank, end);
  }
  return static_cast<std::int16_t>(count);
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  // Without this return, npos as the start would make substr throw.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  return std::string(text.substr(first, last - first + 1));
}

std::string TextBeforeNul(std::string_view text) {
  // With no NUL, find gives npos, which substr takes as the whole rest.
  return std::string(text.substr(0, text.find('\0')));
}

}  // namespace kalvent::toolkit
