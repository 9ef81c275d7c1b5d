// The calendar of a typed month: the weekday of its first day and its
// length from DayOfWeek, laid out Monday first.
#include <array>
#include <string>

#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
constexpr float kLeft = 30;
constexpr float kTop = 8;

// Replaces the month drawn before, frame included, with the one asked for. The clearing comes
// ahead of the range check, so a refused month leaves an empty area and a status message, not the
// old calendar.
void ShowMonth(int month, int year) {
  toolkit::ClearRegion(kLeft - 1, kTop - 1, kLeft + 24, kTop + 10);
  // Must stay ahead of the title, which uses month - 1 as an index into the twelve names.
  if (month < 1 || month > 12 || year < 1) {
    Status("A month is 1 to 12, a year 1 or later.");
    return;
  }
  Status("");
  // DayOfWeek fills this in with the length of the month, which ends the day loop below.
  float days = 0;
  const int first =
      toolkit::DayOfWeek(1, static_cast<float>(month), static_cast<float>(year), days);
  Ink(kFieldInk);
  toolkit::DrawTitledBox(kLeft - 1, kTop - 1, kLeft + 22, kTop + 9, 1);
  Ink(kTitleInk);
  const std::string title =
      std::string(kMonths[static_cast<std::size_t>(month - 1)]) + " " + std::to_string(year);
  // Centres the title over the 20 columns of the weekday line: "March 2026" has 10 characters and
  // starts 5 columns in, at 35.
  toolkit::PrintFixedWidth(kLeft + (20 - static_cast<float>(title.size())) / 2, kTop, kPaper,
                           kTitleInk, title, static_cast<float>(title.size()));
  toolkit::PrintFixedWidth(kLeft, kTop + 2, kPaper, kTitleInk, "Mo Tu We Th Fr Sa Su", 20);
  const platform::Date today = platform::machine().today();
  for (int day = 1; day <= static_cast<int>(days); ++day) {
    // Counts cells from 0 at the top left Monday; first is 1 for a Monday. With first = 4, day 1
    // is cell 3, three columns of 3 in on the first row, and day 5 is cell 7, back at the left
    // edge one row down. The most, first = 7 and day 31, is cell 36 on the sixth row, just above
    // the frame's bottom line.
    const int cell = first - 1 + day - 1;
    const bool is_today = today.year == year && today.month == month && today.day == day;
    toolkit::PrintFixedWidth(kLeft + static_cast<float>(cell % 7 * 3),
                             kTop + 3 + static_cast<float>(cell / 7), is_today ? 7 : kPaper,
                             is_today ? 0 : kFieldInk, (day < 10 ? " " : "") + std::to_string(day),
                             2);
  }
  Ink(kFieldInk);
}

}  // namespace

void CalendarPage(const KeyWatch& keys) {
  Backdrop("Calendar",
           " Type a month and a year; Enter: show  PgUp PgDn: month before, after  Esc: back");
  const platform::Date today = platform::machine().today();
  std::array<std::string, 2> texts{std::to_string(today.month), std::to_string(today.year)};
  const std::array<float, 2> widths{2, 4};
  toolkit::PrintFixedWidth(4, 4, kPaper, kTitleInk, "Month", 10);
  toolkit::PrintFixedWidth(4, 5, kPaper, kTitleInk, "Year", 10);
  Ink(kFieldInk);
  toolkit::DrawFieldSlot(15, 4, 2);
  toolkit::DrawFieldSlot(15, 5, 4);
  for (std::size_t i = 0; i < 2; ++i) {
    toolkit::PrintFixedWidth(16, 4 + static_cast<float>(i), kPaper, kFieldInk, texts[i], widths[i]);
  }
  float field = 1;
  while (true) {
    // The two texts are the page's only record of the month, read afresh on each pass, so typed
    // changes and PgUp/PgDn both reach the calendar this way.
    int month = static_cast<int>(toolkit::NumberFromText(texts[0]));
    int year = static_cast<int>(toolkit::NumberFromText(texts[1]));
    ShowMonth(month, year);
    const auto at = static_cast<std::size_t>(field - 1);
    toolkit::EditIntegerField(16, 4 + field - 1, widths[at], texts[at], field);
    // Asked right after the edit, while the last key noted is still the one that ended it.
    if (keys.escaped()) return;
    // The editor hands back a key code in field when such a key ended the edit, so field is not
    // always a field number here.
    if (field == platform::kKeyPgUp || field == platform::kKeyPgDn) {
      // Steps over the year's end: PgUp from 1 2026 gives 12 2025, PgDn from 12 2025 gives 1 2026.
      month += field == platform::kKeyPgUp ? -1 : 1;
      if (month < 1) {
        month = 12;
        --year;
      } else if (month > 12) {
        month = 1;
        ++year;
      }
      texts = {std::to_string(month), std::to_string(year)};
      field = 1;
      for (std::size_t i = 0; i < 2; ++i) {
        toolkit::PrintFixedWidth(16, 4 + static_cast<float>(i), kPaper, kFieldInk, texts[i],
                                 widths[i]);
      }
    }
    // Keeps the index at the top of the loop within the two texts; whatever else the editor hands
    // back leads to the month field.
    if (field < 1 || field > 2) field = 1;
  }
}

}  // namespace kalvent::tour
