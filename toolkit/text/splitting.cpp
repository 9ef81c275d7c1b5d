/*
 * Splits text at single blanks and makes small edits that return a new string. Both splitters give
 * one shared walker a lambda; the walker passes each piece as a view into the text, and the lambda
 * grows the caller's array before storing it.
 */
#include <algorithm>

#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/numbers.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {

namespace {

constexpr char kBlank = ' ';

// Calls `take(index, piece)` for each piece, indexes from 1; returns the count.
template <typename Take>
std::size_t for_each_piece(std::string_view text, Take take) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without the min, npos + 1 would wrap to 0 and restart the walk. A blank ending the text adds
    // no piece: "a  b " gives "a", "" and "b".
    const std::size_t end = std::min(text.find(kBlank, start), text.size());
    take(++count, text.substr(start, end - start));
    start = end + 1;
  }
  return count;
}

}  // namespace

std::string ReplaceFirst(std::string_view text, std::string_view find,
                         std::string_view replacement) {
  // An empty search text would otherwise match at 0 and put the replacement in front.
  const std::size_t at = find.empty() ? std::string_view::npos : text.find(find);
  if (at == std::string_view::npos) return std::string(text);
  std::string result(text.substr(0, at));
  result += replacement;
  result += text.substr(at + find.size());
  return result;
}

std::string CutAtBlank(std::string_view text) {
  // The explicit length keeps the NUL in the search set, since a plain literal would end before
  // it.
  const std::size_t end = std::min(text.find_first_of(std::string_view(" \0", 2)), text.size());
  std::string result(text.substr(0, end));
  result.resize(text.size(), kBlank);
  return result;
}

std::int16_t SplitNumbers(std::string_view text, float& count, std::vector<float>& numbers) {
  if (text.empty()) return 0;
  count = static_cast<float>(for_each_piece(text, [&](std::size_t index, std::string_view piece) {
    if (numbers.size() <= index) numbers.resize(index + 1);
    numbers[index] = static_cast<float>(NumberFromText(piece));
  }));
  return 1;
}

std::int16_t SplitCommandLine(float& count, std::vector<std::string>& words) {
  const std::string& line = platform::machine().command_line();
  if (line.empty()) return 0;
  count = static_cast<float>(for_each_piece(line, [&](std::size_t index, std::string_view piece) {
    if (words.size() <= index) words.resize(index + 1);
    words[index] += piece;
  }));
  return 1;
}

}  // namespace kalvent::toolkit
