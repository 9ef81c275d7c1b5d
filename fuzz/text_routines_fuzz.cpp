// The text splitting and replacing routines and DayOfWeek over arbitrary
// texts and numbers, each against a small model of what it must do: pieces
// between single blanks, words between runs of blanks (a 32768th word is
// "Overflow"), and the weekday from a count of days in the Gregorian calendar.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_bytes.h"
#include "halves_to_even.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/system_info.h>
#include <kalvent/toolkit/text.h>

namespace {

using namespace kalvent;
using fuzzing::finding;
using fuzzing::FuzzBytes;

// The fatal error a call ends with, if any.
template <typename Call>
std::optional<platform::ErrorCode> error_of(Call&& call) {
  try {
    call();
  } catch (const platform::FatalError& error) {
    return error.code();
  }
  return std::nullopt;
}

// --- ReplaceFirst and CutAtBlank -------------------------------------------

std::string ModelReplaceFirst(const std::string& text, const std::string& find,
                              const std::string& replacement) {
  if (find.empty()) return text;
  for (std::size_t p = 0; p + find.size() <= text.size(); ++p) {
    if (text.compare(p, find.size(), find) == 0) {
      return text.substr(0, p) + replacement + text.substr(p + find.size());
    }
  }
  return text;
}

std::string ModelCutAtBlank(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == ' ' || c == '\0') break;
    result.push_back(c);
  }
  while (result.size() < text.size()) result.push_back(' ');
  return result;
}

void CheckReplaceAndCut(FuzzBytes& bytes) {
  const std::string text = bytes.text(bytes.in_range(0, 64));
  // Often taken from the text itself, so that it is found.
  std::string find;
  if (bytes.byte() % 2 == 0 && !text.empty()) {
    const auto from = static_cast<std::size_t>(bytes.in_range(0, static_cast<int>(text.size())));
    find = text.substr(from, static_cast<std::size_t>(bytes.in_range(0, 8)));
  } else {
    find = bytes.text(bytes.in_range(0, 4));
  }
  const std::string replacement = bytes.text(bytes.in_range(0, 16));
  if (toolkit::ReplaceFirst(text, find, replacement) != ModelReplaceFirst(text, find, replacement))
    finding("ReplaceFirst differs from its first occurrence replaced");
  const std::string cut = toolkit::CutAtBlank(text);
  if (cut != ModelCutAtBlank(text)) finding("CutAtBlank differs from the model");
}

// --- SplitNumbers and SplitCommandLine -------------------------------------

// The pieces as the routines' description gives them: from i to the next
// blank or the end, then on past that one blank.
std::vector<std::string> ModelPieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string piece;
    while (i < text.size() && text[i] != ' ') piece.push_back(text[i++]);
    pieces.push_back(piece);
    ++i;
  }
  return pieces;
}

// An optional sign, digits, an optional point and more digits; the rest of
// the piece is not read. No number reads 0. Read as a double, stored single.
float ModelPieceNumber(const std::string& piece) {
  std::size_t end = 0;
  if (end < piece.size() && (piece[end] == '-' || piece[end] == '+')) ++end;
  bool digit = false;
  while (end < piece.size() && piece[end] >= '0' && piece[end] <= '9') {
    digit = true;
    ++end;
  }
  if (end < piece.size() && piece[end] == '.') {
    ++end;
    while (end < piece.size() && piece[end] >= '0' && piece[end] <= '9') {
      digit = true;
      ++end;
    }
  }
  if (!digit) return 0;
  return static_cast<float>(std::strtod(piece.substr(0, end).c_str(), nullptr));
}

bool SameNumber(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a == 0 && b == 0);
}

// Digits, signs, points and blanks make numbers more often than any byte.
std::string NumberLine(FuzzBytes& bytes, std::size_t count) {
  static constexpr std::string_view kAlphabet = "0123456789 .-+  e9";
  std::string line = bytes.text(count);
  for (char& c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0xC0) c = kAlphabet[b % kAlphabet.size()];
  }
  return line;
}

void CheckSplitNumbers(FuzzBytes& bytes) {
  const std::string text = NumberLine(bytes, static_cast<std::size_t>(bytes.in_range(0, 200)));
  std::vector<float> numbers(static_cast<std::size_t>(bytes.in_range(0, 6)), 99.5f);
  const std::vector<float> before = numbers;
  float count = -7;
  const std::int16_t result = toolkit::SplitNumbers(text, count, numbers);
  if (text.empty()) {
    if (result != 0 || count != -7 || numbers != before)
      finding("SplitNumbers of an empty text changed something");
    return;
  }
  const std::vector<std::string> pieces = ModelPieces(text);
  const std::size_t n = pieces.size();
  if (result != 1 || count != static_cast<float>(n)) finding("SplitNumbers counts wrong");
  if (numbers.size() != std::max(before.size(), n + 1)) finding("SplitNumbers sized its array");
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const bool stored = i >= 1 && i <= n;
    if (!stored && i >= before.size()) continue;  // grown, and not a number's place
    const float expected = stored ? ModelPieceNumber(pieces[i - 1]) : before[i];
    if (!SameNumber(numbers[i], expected)) {
      std::fprintf(stderr, "'%s': numbers[%zu] = %.9g, model %.9g\n", text.c_str(), i, numbers[i],
                   expected);
      finding("SplitNumbers stored another number");
    }
  }
}

// The line as DOS handed it over: leading blanks gone, a-z in capitals, cut
// at the first CR or NUL.
std::string ModelPreparedLine(const std::string& raw) {
  std::size_t start = 0;
  while (start < raw.size() && raw[start] == ' ') ++start;
  std::string line;
  for (std::size_t i = start; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' || c == '\0') break;
    line.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return line;
}

void CheckSplitCommandLine(FuzzBytes& bytes) {
  platform::install_headless();
  const std::string raw = bytes.text(static_cast<std::size_t>(bytes.in_range(0, 126)));
  platform::machine().set_command_line(platform::prepare_command_line(raw));
  const std::string line = ModelPreparedLine(raw);
  // Words already there are added to, not replaced.
  std::vector<std::string> words(static_cast<std::size_t>(bytes.in_range(0, 5)));
  for (std::string& word : words) word = bytes.text(static_cast<std::size_t>(bytes.in_range(0, 3)));
  const std::vector<std::string> before = words;
  float count = -3;
  const std::int16_t result = toolkit::SplitCommandLine(count, words);
  if (line.empty()) {
    if (result != 0 || count != -3 || words != before)
      finding("SplitCommandLine of an empty line changed something");
    return;
  }
  const std::vector<std::string> pieces = ModelPieces(line);
  const std::size_t n = pieces.size();
  std::vector<std::string> expected = before;
  if (expected.size() < n + 1) expected.resize(n + 1);
  for (std::size_t i = 1; i <= n; ++i) expected[i] += pieces[i - 1];
  if (result != 1 || count != static_cast<float>(n) || words != expected)
    finding("SplitCommandLine differs from the line's pieces added to the words");
  // A second call adds every piece once more.
  for (std::size_t i = 1; i <= n; ++i) expected[i] += pieces[i - 1];
  if (toolkit::SplitCommandLine(count, words) != 1 || words != expected)
    finding("a second SplitCommandLine did not double the words");
}

// --- SplitWords --------------------------------------------------------------

constexpr std::size_t kMostWords = 32767;

void CheckSplitWords(FuzzBytes& bytes) {
  // Now and then a short unit of text repeated up to 40000 times, enough
  // words for the count to overflow.
  const bool repeated = bytes.byte() % 8 == 0;
  const std::size_t repeats = repeated ? static_cast<std::size_t>(bytes.in_range(0, 40000)) : 1;
  const std::string unit =
      NumberLine(bytes, static_cast<std::size_t>(bytes.in_range(0, repeated ? 6 : 60)));
  std::string text;
  for (std::size_t i = 0; i < repeats; ++i) text += unit;
  std::vector<std::string> words(static_cast<std::size_t>(bytes.in_range(0, 6)), "old");
  const std::vector<std::string> before = words;

  std::vector<std::string> model;
  std::string word;
  bool in_word = false;
  for (const char c : text) {
    if (c == ' ') {
      if (in_word) model.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) model.push_back(word);

  std::int16_t result = 0;
  const auto error = error_of([&] { result = toolkit::SplitWords(text, words); });
  const bool overflows = model.size() > kMostWords;
  const std::optional<platform::ErrorCode> expected_error =
      overflows ? std::optional(platform::ErrorCode::kOverflow) : std::nullopt;
  if (error != expected_error) finding("SplitWords overflowed other than at its 32768th word");
  const std::size_t stored = overflows ? kMostWords : model.size();
  if (!overflows && result != static_cast<std::int16_t>(stored)) finding("SplitWords counts wrong");
  // The array grows only when too short.
  if (words.size() != (stored == 0 ? before.size() : std::max(before.size(), stored + 1)))
    finding("SplitWords sized its array");
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool is_word = i >= 1 && i <= stored;
    if (is_word ? words[i] != model[i - 1] : (i < before.size() && words[i] != before[i]))
      finding("SplitWords stored another word, or changed another entry");
  }
}

// --- DayOfWeek ---------------------------------------------------------------

using fuzzing::HalvesToEven;

// The remainder of a whole number by a small modulus, 0 to modulus - 1,
// exactly for any double: value = mantissa x 2^power with a 53-bit mantissa.
std::int64_t WholeModulo(double value, std::int64_t modulus) {
  int power = 0;
  const double fraction = std::frexp(value, &power);
  auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
  power -= 53;
  while (power < 0) {  // the value is whole, so the low bits are zeros
    mantissa /= 2;
    ++power;
  }
  std::int64_t result = (mantissa % modulus + modulus) % modulus;
  for (int i = 0; i < power; ++i) result = result * 2 % modulus;
  return result;
}

bool GregorianLeap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(std::int64_t month, std::int64_t year) {
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kLengths[month - 1] + (month == 2 && GregorianLeap(year) ? 1 : 0);
}

// Weekday 1 = Monday ... 7 = Sunday and the month's length; 1 January of
// year 1 was a Monday, and 400 years hold a whole number of weeks.
std::pair<int, int> ModelWeekday(double day, std::int64_t month, double year) {
  std::int64_t cycle_year = WholeModulo(year, 400);
  if (cycle_year == 0) cycle_year = 400;
  std::int64_t days = 0;  // from 1 January of year 1 to the first of the month
  for (std::int64_t y = 1; y < cycle_year; ++y) days += GregorianLeap(y) ? 366 : 365;
  for (std::int64_t m = 1; m < month; ++m) days += MonthLength(m, cycle_year);
  const std::int64_t from_monday = (days % 7 + WholeModulo(day, 7) + 6) % 7;
  return {static_cast<int>(from_monday) + 1, MonthLength(month, cycle_year)};
}

// The old single-precision formula, right from 1 March 1900 to 28 February 2100.
int OldWeekday(float day, int month, float year) {
  float d = year * 365.25f - 365.25f;
  const bool leap = year * 365.25f == std::floor(year * 365.25f);
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m < month; ++m) d += static_cast<float>(kLengths[m - 1] + (m == 2 && leap));
  d += day;
  const auto w = static_cast<std::int32_t>(std::floor(d));
  return (w % 7 + 5) % 7 + 1;
}

float DateNumber(FuzzBytes& bytes, int low, int high) {
  switch (bytes.byte() % 4) {
    case 0: {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits = bits << 8 | bytes.byte();
      return std::bit_cast<float>(bits);
    }
    case 1:  // a half, for the rounding
      return static_cast<float>(bytes.in_range(low, high)) + 0.5f;
    default:
      return static_cast<float>(bytes.in_range(low, high));
  }
}

void CheckDayOfWeek(FuzzBytes& bytes) {
  const float day = DateNumber(bytes, -40, 70);
  const float month = DateNumber(bytes, -1, 14);
  const float year = DateNumber(bytes, -3, 9000);
  float days_in_month = -1;
  std::int16_t weekday = 0;
  const auto error =
      error_of([&] { weekday = toolkit::DayOfWeek(day, month, year, days_in_month); });

  const bool finite = std::isfinite(day) && std::isfinite(month) && std::isfinite(year);
  const double whole_month = finite ? HalvesToEven(month) : 0;
  const double whole_year = finite ? HalvesToEven(year) : 0;
  if (!finite || whole_month < 1 || whole_month > 12 || whole_year < 1) {
    if (error != platform::ErrorCode::kIllegalFunctionCall)
      finding("DayOfWeek took a date it must refuse");
    return;
  }
  if (error) finding("DayOfWeek refused a date");
  const auto m = static_cast<std::int64_t>(whole_month);
  const double whole_day = HalvesToEven(day);
  const auto [model_weekday, model_length] = ModelWeekday(whole_day, m, whole_year);
  if (weekday != model_weekday || days_in_month != static_cast<float>(model_length)) {
    std::fprintf(stderr, "%.9g.%.9g.%.9g: %d (%g days), model %d (%d days)\n", day, month, year,
                 weekday, days_in_month, model_weekday, model_length);
    finding("DayOfWeek differs from the Gregorian calendar");
  }
  // Inside the old formula's range, its answer.
  const double date = whole_year * 10000 + whole_month * 100 + whole_day;
  if (whole_day >= 1 && whole_day <= model_length && date >= 19000301 && date <= 21000228 &&
      OldWeekday(static_cast<float>(whole_day), static_cast<int>(m),
                 static_cast<float>(whole_year)) != weekday)
    finding("DayOfWeek differs from the old formula where that was right");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  switch (bytes.byte() % 5) {
    case 0:
      CheckReplaceAndCut(bytes);
      break;
    case 1:
      CheckSplitNumbers(bytes);
      break;
    case 2:
      CheckSplitCommandLine(bytes);
      break;
    case 3:
      CheckSplitWords(bytes);
      break;
    default:
      CheckDayOfWeek(bytes);
      break;
  }
  return 0;
}
