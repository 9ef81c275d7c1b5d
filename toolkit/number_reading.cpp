#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "toolkit/number_text.h"

namespace kalvent::toolkit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double NumberFromText(std::string_view text) {
  // The number's characters without the blanks, read in one go so that the
  // value is the nearest double to the decimal written, however many digits.
  std::string number;
  bool sign_allowed = true;
  bool seen_point = false;
  bool whole_digit = false;  // a non-zero digit before the point
  for (const char c : text) {
    if (c == ' ') continue;
    if (sign_allowed && (c == '-' || c == '+')) {
      if (c == '-') number.push_back(c);
    } else if (IsDigit(c)) {
      number.push_back(c);
      if (!seen_point && c != '0') whole_digit = true;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      number.push_back(c);
    } else {
      break;
    }
    sign_allowed = false;
  }

  const bool negative = !number.empty() && number.front() == '-';
  const char* first = number.data() + (negative ? 1 : 0);
  const char* last = number.data() + number.size();
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (error == std::errc::result_out_of_range) {
    // Too many whole digits for a double, or a fraction too small for one.
    value = whole_digit ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end == first) {
    return 0;  // no digits: "", "-", "."
  }
  return negative ? -value : value;
}

}  // namespace kalvent::toolkit
