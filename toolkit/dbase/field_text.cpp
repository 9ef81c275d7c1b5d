#include "toolkit/dbase/field_text.h"

#include <algorithm>
#include <array>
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

std::string_view without_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

bool is_blank(std::string_view text) { return without_trailing_blanks(text).empty(); }

[[noreturn]] void fail_type(const Field& field) {
  platform::fail(platform::ErrorCode::kTypeMismatch, field.name);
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

// Blanks, a sign, digits with one point at most, blanks: what every reader
// takes whole as a number.
bool reads_as_number(std::string_view text) {
  const std::string_view shown = without_blanks(text);
  std::size_t at = !shown.empty() && (shown.front() == '-' || shown.front() == '+') ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; at < shown.size(); ++at) {
    if (is_digit(shown[at])) {
      digits = true;
    } else if (shown[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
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

void put_left_aligned(std::span<char> out, std::string_view text) {
  std::fill(out.begin(), out.end(), ' ');
  std::copy_n(text.data(), std::min(text.size(), out.size()), out.data());
}

void put_number(std::span<char> out, const Field& field, std::string_view value,
                std::string_view file_name) {
  const std::size_t length = field.length;
  // A text that fills the field as a number is the field, whatever program
  // wrote it.
  if (value.size() == length && reads_as_number(value)) {
    std::copy_n(value.data(), length, out.data());
    return;
  }
  std::fill(out.begin(), out.end(), ' ');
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

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Eight digits YYYYMMDD naming a day of the Gregorian calendar.
bool is_date(std::string_view text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), is_digit)) return false;
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4);
  const int month = number(4, 2);
  const int day = number(6, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  const int days = kDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  return day <= days;
}

void put_date(std::span<char> out, const Field& field, std::string_view value) {
  const std::string_view date = without_trailing_blanks(value);
  if (!date.empty() && !(is_date(date) && date.size() <= out.size())) fail_type(field);
  put_left_aligned(out, date);
}

void put_logical(std::span<char> out, const Field& field, std::string_view value) {
  const std::string_view shown = without_trailing_blanks(value);
  if (shown.size() > 1 || (shown.size() == 1 && std::string_view("TtFfYyNn?").find(shown[0]) ==
                                                    std::string_view::npos)) {
    fail_type(field);
  }
  put_left_aligned(out, shown);
}

bool holds_no_value(std::span<const char> bytes, const Field& field) {
  std::array<char, 255> none;
  const std::span<char> expected(none.data(), std::min(bytes.size(), none.size()));
  PutNoValue(expected, field);
  return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
}

}  // namespace

bool IsWrittenType(char type) {
  // Asked for every field of every record written.
  switch (type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
      return true;
    default:
      return false;
  }
}

void PutNoValue(std::span<char> out, const Field& field) {
  // FoxPro keeps numbers, dates with times and memo block numbers of four
  // bytes in binary; its null flags are bits.
  bool binary = false;
  switch (field.type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
      break;
    case 'I':
    case 'Y':
    case 'B':
    case 'T':
    case '0':
      binary = true;
      break;
    case 'M':
    case 'G':
    case 'P':
      binary = field.length == 4;
      break;
    default:
      binary = field.name == "_NullFlags";
  }
  std::fill(out.begin(), out.end(), binary ? '\0' : ' ');
}

void PutFieldText(std::span<char> out, const Field& field, const std::string* value, bool held,
                  std::string_view file_name) {
  const std::string_view text = value != nullptr ? std::string_view(*value) : std::string_view();
  const bool as_it_stands = value != nullptr && text.size() == out.size() &&
                            std::equal(text.begin(), text.end(), out.begin());
  if (!IsWrittenType(field.type)) {
    // No value keeps the field, and so does its own no-value text.
    if (value == nullptr || as_it_stands) return;
    if (is_blank(text) && (!held || holds_no_value(out, field))) return;
    fail_type(field);
  }
  // Bytes the record holds go back as they stand, whatever wrote them.
  if (held && as_it_stands) return;
  switch (field.type) {
    case 'N':
    case 'F':
      put_number(out, field, text, file_name);
      return;
    case 'D':
      put_date(out, field, text);
      return;
    case 'L':
      put_logical(out, field, text);
      return;
    default:
      put_left_aligned(out, text);
  }
}

}  // namespace kalvent::toolkit::dbase
