/*
 * Checks the weekday and the month length that DayOfWeek gives for a date, with weekdays numbered
 * from Monday as 1 to Sunday as 7. The answers are compared with known dates, with the calendar of
 * std::chrono for every day of the years 1 to 9999, and with an older formula for the span where
 * both rules agree. Years and days too large for 32 bits are covered by reducing them to whole
 * weeks or 400-year cycles. The length comes back through a reference, which a refused call must
 * leave alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "fatal_error_of.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {
namespace {

using testing::fatal_error_of;

TEST(DayOfWeek, KnownDates) {
  struct Case {
    float day, month, year;
    std::int16_t weekday;
    float days_in_month;
  };
  // Century years are the point of the later rows: 1900 and 2100 are divisible by 100 but not by
  // 400 and have a February of 28 days, while 1600 and 2000 have 29.
  const Case cases[] = {
      {17, 10, 1997, 5, 31},  // Friday
      {1, 1, 2000, 6, 31},    // Saturday
      {29, 2, 2000, 2, 29},   // Tuesday; 2000 is divisible by 400
      {1, 3, 2000, 3, 31},    //
      {24, 12, 1999, 5, 31},  //
      {1, 2, 1999, 1, 28},    // Monday
      {1, 1, 1, 1, 31},       // the first day of the calendar, a Monday
      {31, 12, 9999, 5, 31},  //
      // 1900 is no leap year: the old every-fourth-year rule said it was.
      {1, 2, 1900, 4, 28},
      {1, 3, 1900, 4, 31},
      {1, 2, 2100, 1, 28},
      {1, 2, 1600, 2, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." +
                 std::to_string(c.year));
    // No month has this length, so a call that failed to set it would be noticed.
    float days_in_month = -1;
    EXPECT_EQ(DayOfWeek(c.day, c.month, c.year, days_in_month), c.weekday);
    EXPECT_EQ(days_in_month, c.days_in_month);
  }
}

TEST(DayOfWeek, EveryDayOfYearsOneToNineThousandNineHundredNinetyNineIsTheCivilCalendars) {
  using namespace std::chrono;
  const sys_days first = year_month_day{year{1}, January, day{1}};
  const sys_days last = year_month_day{year{9999}, December, day{31}};
  // Goes through 3652059 dates. FAIL leaves the test at the first mismatch, so a broken rule gives
  // one message and not millions.
  for (sys_days date = first; date <= last; date += days{1}) {
    const year_month_day ymd{date};
    const int y = static_cast<int>(ymd.year());
    const auto m = static_cast<unsigned>(ymd.month());
    const auto d = static_cast<unsigned>(ymd.day());
    float days_in_month = 0;
    const std::int16_t ours = DayOfWeek(static_cast<float>(d), static_cast<float>(m),
                                        static_cast<float>(y), days_in_month);
    const auto month_end = year_month_day_last{ymd.year(), month_day_last{ymd.month()}};
    // iso_encoding numbers Sunday as 7, as DayOfWeek does; the C encoding would give 0.
    if (ours != static_cast<std::int16_t>(weekday{date}.iso_encoding()) ||
        days_in_month != static_cast<float>(static_cast<unsigned>(month_end.day()))) {
      FAIL() << y << "-" << m << "-" << d << ": weekday " << ours << ", " << days_in_month
             << " days";
    }
  }
}

// The old routine's arithmetic: a leap year every fourth year, days counted
// in single precision from year * 365.25.
std::int16_t every_fourth_year_weekday(float day, float month, float year, float& days_in_month) {
  // For 1 January 2000, d is 730500 - 365.25 + 1 = 730135.75, and its floor 730135 is a multiple
  // of 7, so the result is (0 + 5) % 7 + 1 = 6, a Saturday.
  int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The product is whole only for a year divisible by 4: 2000 gives 730500, but 1999 gives
  // 730134.75. In the range used here a float holds quarters exactly, so the comparison can be
  // trusted to be exact.
  if (year * 365.25f == std::floor(year * 365.25f)) lengths[1] = 29;
  float d = year * 365.25f - 365.25f;
  for (int m = 1; m < static_cast<int>(month); ++m) d += static_cast<float>(lengths[m - 1]);
  d += day;
  const auto w = static_cast<std::int32_t>(std::floor(d));
  days_in_month = static_cast<float>(lengths[static_cast<int>(month) - 1]);
  return static_cast<std::int16_t>(((w % 7) + 5) % 7 + 1);
}

TEST(DayOfWeek, AgreesWithTheEveryFourthYearRuleFromMarch1900ToFebruary2100) {
  using namespace std::chrono;
  const sys_days first = year_month_day{year{1900}, March, day{1}};
  const sys_days last = year_month_day{year{2100}, February, day{28}};
  int compared = 0;
  for (sys_days date = first; date <= last; date += days{1}) {
    const year_month_day ymd{date};
    const auto d = static_cast<float>(static_cast<unsigned>(ymd.day()));
    const auto m = static_cast<float>(static_cast<unsigned>(ymd.month()));
    const auto y = static_cast<float>(static_cast<int>(ymd.year()));
    float ours_length = 0, old_length = 0;
    const std::int16_t ours = DayOfWeek(d, m, y, ours_length);
    const std::int16_t old = every_fourth_year_weekday(d, m, y, old_length);
    // February 2100 has 28 days, though: the old rule gave it 29.
    const bool february_2100 = y == 2100 && m == 2;
    // The lengths may differ only in February 2100; the weekdays must agree there as well.
    if (ours != old || (ours_length != old_length && !february_2100)) {
      FAIL() << y << "-" << m << "-" << d << ": " << ours << " against " << old;
    }
    ++compared;
  }
  // 200 years of 365 days and the 49 leap days from 1904 to 2096. The count shows that the loop
  // really covered the whole span.
  EXPECT_EQ(compared, 73049);
  // Just outside, the old rule is a day off.
  float length = 0;
  // These are the days next to the span on either side: 28 February 1900 before it and 1 March
  // 2100 after it.
  EXPECT_NE(DayOfWeek(28, 2, 1900, length), every_fourth_year_weekday(28, 2, 1900, length));
  EXPECT_NE(DayOfWeek(1, 3, 2100, length), every_fourth_year_weekday(1, 3, 2100, length));
  float old_length = 0;
  // Called for the month length alone; the weekday is not needed.
  every_fourth_year_weekday(1, 2, 2100, old_length);
  EXPECT_EQ(old_length, 29);
}

TEST(DayOfWeek, AMonthOutsideTheYearOrAYearBeforeOneIsAnIllegalFunctionCall) {
  struct Case {
    float month, year;
  };
  for (const Case c : {Case{0, 2000}, Case{13, 2000}, Case{-1, 2000}, Case{1, 0}, Case{1, -5}}) {
    SCOPED_TRACE(std::to_string(c.month) + " " + std::to_string(c.year));
    // A value no month has, so the check after the error shows that nothing was stored.
    float days_in_month = 99;
    EXPECT_EQ(fatal_error_of([&] { DayOfWeek(1, c.month, c.year, days_in_month); }).code(),
              platform::ErrorCode::kIllegalFunctionCall);
    EXPECT_EQ(days_in_month, 99);
  }
  EXPECT_STREQ(platform::FatalError(platform::ErrorCode::kIllegalFunctionCall, "").what(),
               "Illegal function call");
}

// 400 Gregorian years are a whole number of weeks, so a year far past what
// 32 bits hold has the weekdays of its year in 1..400 (found by integer
// arithmetic outside this program).
TEST(DayOfWeek, AFarYearHasTheDaysOfItsYearFourHundredTimesMEarlier) {
  struct Case {
    float far, near;
  };
  // The cycle has 146097 days, which is 20871 weeks. Each near year is the far one modulo 400,
  // with 400 standing for 0: 2^31 is 5368709 * 400 + 48, hence 48. Neighbouring floats are 128
  // apart just below 2^31 and 256 apart from there on, which sets the offsets.
  const Case cases[] = {
      {0x1p31f - 128, 320},                      // the last float year below 2^31
      {0x1p31f, 48},                             //
      {0x1p31f + 256, 304},                      //
      {0x1p32f + 25600, 0x1p32f},                // both far, 64 cycles apart
      {1e10f, 400},                              // a whole number of cycles
      {0x1p40f, 176},                            //
      {0x1p100f, 176},                           //
      {std::numeric_limits<float>::max(), 240},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.far) + " against " + std::to_string(c.near));
    int compared = 0, differing = 0;
    std::string first_difference;
    for (float month = 1; month <= 12; ++month) {
      // Day 0 and days past the end of a short month are included: they need no calendar date of
      // their own, only the same answer for both years.
      for (const float day : {0.f, 1.f, 13.f, 28.f, 29.f, 31.f}) {
        // The two start values differ, so a length left unset by both calls is not taken for
        // agreement.
        float far_length = -1, near_length = -2;
        const std::int16_t far = DayOfWeek(day, month, c.far, far_length);
        const std::int16_t near = DayOfWeek(day, month, c.near, near_length);
        ++compared;
        if (far == near && far_length == near_length) continue;
        // Only the first difference is described; the rest are just counted.
        if (differing++ == 0) {
          first_difference = std::to_string(day) + "." + std::to_string(month) + ": " +
                             std::to_string(far) + " (" + std::to_string(far_length) +
                             " days) against " + std::to_string(near) + " (" +
                             std::to_string(near_length) + " days)";
        }
      }
    }
    EXPECT_EQ(compared, 72);
    EXPECT_EQ(differing, 0) << "first: " << first_difference;
  }

  // Known answers, not only agreement: years past 2^26 that a float holds are
  // all multiples of 16, so all leap years.
  struct Known {
    float day, month, year;
    std::int16_t weekday;
    float days_in_month;
  };
  // 29 February is 59 days after 1 January, or three weekdays further on, so Wednesday the 3rd day
  // of the week leads to 6, a Saturday.
  const Known known[] = {
      {1, 1, 0x1p31f, 3, 31},   // as 1 January 48, a Wednesday
      {29, 2, 0x1p31f, 6, 29},  // clamped to 2^31 - 1 it had 28 days
      {31, 12, 1e10f, 7, 31},   // as 31 December 400, a Sunday
      {1, 3, 0x1p31f + 256, 2, 31},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(std::to_string(k.day) + "." + std::to_string(k.month) + "." +
                 std::to_string(k.year));
    float days_in_month = -1;
    EXPECT_EQ(DayOfWeek(k.day, k.month, k.year, days_in_month), k.weekday);
    EXPECT_EQ(days_in_month, k.days_in_month);
  }
}

TEST(DayOfWeek, ADayCountedFarPastTheMonthKeepsItsWeekday) {
  struct Case {
    float day;
    std::int16_t weekday;  // of that day counted on from 1 January 2000
  };
  // 1 January 2000 is a Saturday, 6. Day 3e9 lies 2999999999 days later, which is 3 more than
  // whole weeks, so it falls on 2, a Tuesday. Negative days count backwards in the same way. The
  // month length stays that of January.
  for (const Case c : {Case{3e9f, 2}, Case{1e10f, 2}, Case{-1e10f, 1}, Case{0x1p31f + 256, 4}}) {
    SCOPED_TRACE(std::to_string(c.day));
    float days_in_month = -1;
    EXPECT_EQ(DayOfWeek(c.day, 1, 2000, days_in_month), c.weekday);
    EXPECT_EQ(days_in_month, 31);
  }
}

TEST(DayOfWeek, ANanOrInfiniteArgumentIsAnIllegalFunctionCall) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float day, month, year;
  };
  // Each row spoils one argument and keeps the others valid, so each has to be checked by itself.
  // A NaN compares false with any bound, so a test for being too small or too large does not catch
  // it.
  const Case cases[] = {
      {kNan, 1, 2000}, {kInf, 1, 2000}, {-kInf, 1, 2000},  // the day
      {1, kNan, 2000}, {1, kInf, 2000}, {1, -kInf, 2000},  // the month
      {1, 1, kNan},    {1, 1, kInf},    {1, 1, -kInf},     // the year
  };
  for (const Case c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + " " + std::to_string(c.month) + " " +
                 std::to_string(c.year));
    float days_in_month = 99;
    EXPECT_EQ(fatal_error_of([&] { DayOfWeek(c.day, c.month, c.year, days_in_month); }).code(),
              platform::ErrorCode::kIllegalFunctionCall);
    EXPECT_EQ(days_in_month, 99);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
