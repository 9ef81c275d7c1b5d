// The system date and the program's command line.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kalvent::platform {

struct Date {
  int year = 1980;
  int month = 1;
  int day = 1;
};

// The command line as DOS prepared it for the program: leading blanks
// removed, a-z in capitals, cut at the first CR or NUL.
std::string prepare_command_line(std::string_view raw);
// The arguments joined by single blanks, then prepared.
std::string prepare_command_line(std::span<const char* const> arguments);

Date system_date();

}  // namespace kalvent::platform
