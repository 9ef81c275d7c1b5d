// FormatFixed, FormatFixedDouble and FormatDecimals work on the number text as
// text: digits past the decimals are cut, never rounded.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "toolkit/numbers/notation.h"
#include "toolkit/numbers/rounded_digits.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {

namespace {

// The number text, but never in exponent notation: "1.5E" in a table's
// numeric field is something no reader can parse.
struct FixedText {
  std::string text;
  bool is_number = true;  // false for ' NaN', ' Inf', '-Inf', which get no decimals
};

template <typename Float>
FixedText FixedNumberText(Float value) {
  if (const auto word = NonFiniteText(value)) return {std::string(*word), false};
  return {FixedNotation(RoundHalfUp(value)), true};
}

std::size_t Count(std::int32_t whole) { return static_cast<std::size_t>(std::max(whole, 0)); }

// A width or a decimal count as a count, halves to even: one outside what a
// string of the old system could hold (0 to 32767), or no number at all,
// ends the program rather than build gigabytes of blanks or nothing.
std::size_t SizeArgument(float size) {
  const double whole = std::nearbyint(double{size});
  if (!(whole >= 0 && whole <= 32767)) platform::fail(platform::ErrorCode::kIllegalFunctionCall);
  return static_cast<std::size_t>(whole);
}

std::size_t DecimalCount(float decimals) { return SizeArgument(decimals); }

// The first `count` characters after the point, padded with zeros.
std::string Decimals(std::string_view after_point, std::size_t count) {
  std::string result(after_point.substr(0, count));
  result.append(count - result.size(), '0');
  return result;
}

std::string LastCharacters(std::string text, std::size_t count) {
  if (text.size() > count) text.erase(0, text.size() - count);
  return text;
}

std::string FormatFixedText(const FixedText& fixed, float width, float decimals) {
  const std::size_t decimal_count = DecimalCount(decimals);
  const std::int32_t blanks = round_to_whole(width - decimals);
  if (blanks < 0) platform::fail(platform::ErrorCode::kIllegalFunctionCall);
  const std::size_t width_count = SizeArgument(width);

  if (!fixed.is_number)
    return LastCharacters(std::string(width_count, ' ') + fixed.text, width_count);
  std::string result(Count(blanks), ' ');
  const std::string_view text = fixed.text;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) {
    result.append(text);
    result.push_back('.');
    result.append(decimal_count, '0');
  } else {
    result.append(text.substr(0, point));
    result.push_back('.');
    result.append(Decimals(text.substr(point + 1), decimal_count));
  }
  return LastCharacters(std::move(result), width_count);
}

}  // namespace

std::string FormatFixed(float value, float width, float decimals) {
  return FormatFixedText(FixedNumberText(value), width, decimals);
}

std::string FormatFixedDouble(double value, float width, float decimals) {
  return FormatFixedText(FixedNumberText(value), width, decimals);
}

std::string FormatDecimals(double value, float decimals) {
  const std::size_t decimal_count = DecimalCount(decimals);
  FixedText fixed = FixedNumberText(value);
  std::string& text = fixed.text;
  if (!fixed.is_number) return text;
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text + "." + std::string(decimal_count, '0');
  const std::string digits = Decimals(std::string_view(text).substr(point + 1), decimal_count);
  // Nothing but the sign before the point: a value below 1 gains its zero.
  const std::string whole = point == 1 ? text.substr(0, 1) + "0" : text.substr(0, point);
  return whole + "." + digits;
}

}  // namespace kalvent::toolkit
