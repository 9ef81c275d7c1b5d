#include "toolkit/dbase/field_text.h"

#include <algorithm>
#include <cmath>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit::dbase {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_blanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  return text.substr(first, end - first);
}

// "-", digits, and a point with exactly `decimals` digits when there are any:
// the shape other writers give a number, kept as it stands.
bool has_numeric_shape(std::string_view text, int decimals) {
  std::size_t at = !text.empty() && text.front() == '-' ? 1 : 0;
  const std::size_t whole_start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  if (decimals == 0) return at == text.size() && at > whole_start;
  if (at == text.size() || text[at] != '.') return false;
  const std::size_t fraction_start = ++at;
  while (at < text.size() && is_digit(text[at])) ++at;
  return at == text.size() && at - fraction_start == static_cast<std::size_t>(decimals);
}

// The value with the decimals, without blanks; with none, without the point.
std::string fixed_text(double value, int decimals) {
  constexpr float kRoomForAnyDouble = 400;
  std::string text = FormatFixedDouble(value, kRoomForAnyDouble + static_cast<float>(decimals),
                                       static_cast<float>(decimals));
  if (decimals == 0 && !text.empty() && text.back() == '.') text.pop_back();
  return std::string(without_blanks(text));
}

// The text at the right of the field, after its blanks.
void put_right_aligned(std::span<char> out, std::string_view text) {
  std::copy_n(text.data(), text.size(), out.data() + (out.size() - text.size()));
}

void put_number(std::span<char> out, const Field& field, std::string_view value,
                std::string_view file_name) {
  const std::size_t length = field.length;
  const std::string_view shown = without_blanks(value);
  // Blank means "no value" to every other reader.
  if (shown.empty()) return;
  if (shown.size() <= length && has_numeric_shape(shown, field.decimals)) {
    put_right_aligned(out, shown);
    return;
  }
  double number = NumberFromText(value);
  if (!std::isfinite(number)) platform::fail(platform::ErrorCode::kOverflow, file_name);
  // Whole-number fields round down; decimals are cut, as the number text is.
  if (field.decimals == 0) number = std::floor(number);
  // Fewer decimals where that makes the number fit, as other writers do.
  for (int decimals = field.decimals; decimals >= 0; --decimals) {
    const std::string text = fixed_text(number, decimals);
    if (text.size() <= length) {
      put_right_aligned(out, text);
      return;
    }
  }
  platform::fail(platform::ErrorCode::kOverflow, file_name);
}

}  // namespace

void PutFieldText(std::span<char> out, const Field& field, std::string_view value,
                  std::string_view file_name) {
  // A text that fills the field is the field, whatever program wrote it.
  if (value.size() == field.length) {
    std::copy_n(value.data(), value.size(), out.data());
  } else if (field.type == 'N') {
    put_number(out, field, value, file_name);
  } else {
    std::copy_n(value.data(), std::min(value.size(), field.length), out.data());
  }
}

}  // namespace kalvent::toolkit::dbase
