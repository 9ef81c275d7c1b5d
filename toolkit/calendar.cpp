/*
 * Finds a date's weekday by counting the days since the start of year 1 and taking the remainder
 * by 7, with the month lengths serving both that count and the length handed back.
 */
#include "toolkit/calendar.h"

#include <array>

#include "platform/fatal_error.h"
#include "toolkit/rounding.h"

namespace kalvent::toolkit {

namespace {

constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr std::array<int, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int month_length(std::int64_t month, std::int64_t year) {
  const int length = kMonthLengths[static_cast<std::size_t>(month - 1)];
  return month == 2 && is_leap_year(year) ? length + 1 : length;
}

}  // namespace

std::int16_t DayOfWeek(float day, float month, float year, float& days_in_month) {
  const std::int64_t d = round_to_whole(day);
  const std::int64_t m = round_to_whole(month);
  const std::int64_t y = round_to_whole(year);
  if (m < 1 || m > 12 || y < 1) platform::fail(platform::ErrorCode::kIllegalFunctionCall);

  // Days from 31 December of year 0, so 1 January 1 (a Monday) is day 1.
  const std::int64_t years_before = y - 1;
  std::int64_t days =
      365 * years_before + years_before / 4 - years_before / 100 + years_before / 400 + d;
  // Whole months before this one: for 1 March 2000 the years and the day give 730120, and 31 + 29
  // make it 730180, a Wednesday (3).
  for (std::int64_t before = 1; before < m; ++before) days += month_length(before, y);

  // The remainder of a negative number is negative in C++, so 7 is added: 0 January of year 1 has
  // days = 0, which gives 6 here and Sunday (7) below.
  const std::int64_t from_monday = ((days - 1) % 7 + 7) % 7;
  days_in_month = static_cast<float>(month_length(m, y));
  return static_cast<std::int16_t>(from_monday + 1);
}

}  // namespace kalvent::toolkit
