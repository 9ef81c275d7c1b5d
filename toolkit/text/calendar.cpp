#include <array>
#include <cmath>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {

namespace {

constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr std::array<int, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 400 Gregorian years are 146097 days, a whole number of weeks, so the
// weekdays and month lengths of year y are those of year y - 400.
constexpr std::int64_t kCycleYears = 400;

int month_length(std::int64_t month, std::int64_t year) {
  const int length = kMonthLengths[static_cast<std::size_t>(month - 1)];
  return month == 2 && is_leap_year(year) ? length + 1 : length;
}

// Halves to even as round_to_whole does, but without its 32-bit limit: a
// float's year or day can be far larger.
double whole(float value) { return std::nearbyint(static_cast<double>(value)); }

}  // namespace

std::int16_t DayOfWeek(float day, float month, float year, float& days_in_month) {
  if (!std::isfinite(day) || !std::isfinite(month) || !std::isfinite(year)) {
    platform::fail(platform::ErrorCode::kIllegalFunctionCall);
  }
  const std::int64_t m = round_to_whole(month);
  const double whole_year = whole(year);
  if (m < 1 || m > 12 || whole_year < 1) platform::fail(platform::ErrorCode::kIllegalFunctionCall);

  // The year brought into 1..400 before any arithmetic that could overflow;
  // fmod is exact, and taken of the year itself since y - 1 is not exact
  // past 2^53.
  const auto in_cycle =
      static_cast<std::int64_t>(std::fmod(whole_year, static_cast<double>(kCycleYears)));
  const std::int64_t y = in_cycle == 0 ? kCycleYears : in_cycle;
  // Only the day's remainder by 7 moves the weekday.
  const auto d = static_cast<std::int64_t>(std::fmod(whole(day), 7.0));

  // Days from 31 December of year 0, so 1 January 1 (a Monday) is day 1.
  const std::int64_t years_before = y - 1;
  std::int64_t days =
      365 * years_before + years_before / 4 - years_before / 100 + years_before / 400 + d;
  for (std::int64_t before = 1; before < m; ++before) days += month_length(before, y);

  const std::int64_t from_monday = ((days - 1) % 7 + 7) % 7;
  days_in_month = static_cast<float>(month_length(m, y));
  return static_cast<std::int16_t>(from_monday + 1);
}

}  // namespace kalvent::toolkit
