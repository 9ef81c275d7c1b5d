/*
 * Prepares the arguments as an upper-case DOS command line, and answers today's date and whether a
 * window system is named.
 */
#include <cstdlib>
#include <ctime>

#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/system_info.h>

namespace kalvent::platform {

std::string prepare_command_line(std::string_view raw) {
  const std::size_t start = raw.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  raw.remove_prefix(start);
  // The length 2 keeps the NUL in the set, where a plain literal would stop. Without a CR or NUL
  // `end` is npos and the whole rest is taken.
  const std::size_t end = raw.find_first_of(std::string_view("\r\0", 2));
  return upper_ascii(raw.substr(0, end));
}

std::string prepare_command_line(std::span<const char* const> arguments) {
  std::string joined;
  for (const char* argument : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  return prepare_command_line(joined);
}

Date system_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace kalvent::platform
