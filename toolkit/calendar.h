// The weekday of a date, and the length of its month, in the Gregorian
// calendar for every year from 1 (years divisible by 100 are leap years only
// when divisible by 400).
#pragma once

#include <cstdint>

namespace kalvent::toolkit {

// 1 = Monday ... 7 = Sunday; days_in_month gets the month's length. The day
// is counted on from the first of the month, unchecked (day 0 is the last
// day of the month before). Any year a float holds is right, however far.
// A month outside 1-12, a year below 1, or a NaN or infinite argument is
// "Illegal function call".
std::int16_t DayOfWeek(float day, float month, float year, float& days_in_month);

}  // namespace kalvent::toolkit
