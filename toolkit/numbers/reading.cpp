#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number text of the largest double, " 1.797693134862316D+308", lies just
// past it (the 16th digit rounded up), where the nearest double would be
// infinity. Numbers up to that text read as the largest double, so that the
// number text of every double reads back; larger ones still overflow.
bool UpToLargestNumberText(std::string_view digits) {
  constexpr std::string_view kLargest = "1797693134862316";
  constexpr std::size_t kWholeDigits = 309;
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string_view whole = digits.substr(0, point);
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() != kWholeDigits) return false;
  const std::string_view high = whole.substr(0, kLargest.size());
  if (high != kLargest) return high < kLargest;
  const std::string_view rest = digits.substr(point - (whole.size() - kLargest.size()));
  return rest.find_first_not_of("0.") == std::string_view::npos;
}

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
    if (!whole_digit) {
      value = 0.0;
    } else if (UpToLargestNumberText(std::string_view(first, last))) {
      value = std::numeric_limits<double>::max();
    } else {
      value = std::numeric_limits<double>::infinity();
    }
  } else if (error != std::errc() || end == first) {
    return 0;  // no digits: "", "-", "."
  }
  return negative ? -value : value;
}

}  // namespace kalvent::toolkit
