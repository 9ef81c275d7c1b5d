// The system date, the program's command line, and whether there is a
// window system to show a window on.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

struct KALVENT_API Date {
  int year = 1980;
  int month = 1;
  int day = 1;
};

// The command line as DOS prepared it for the program: leading blanks
// removed, a-z in capitals, cut at the first CR or NUL.
KALVENT_API std::string prepare_command_line(std::string_view raw);
// The arguments joined by single blanks, then prepared.
KALVENT_API std::string prepare_command_line(std::span<const char* const> arguments);

KALVENT_API Date system_date();

// True when the environment names a display: an X server (DISPLAY), a
// Wayland compositor (WAYLAND_DISPLAY), or a video driver of SDL2's that
// the user chose (SDL_VIDEODRIVER). Without one, a window would open
// nowhere.
KALVENT_API bool display_named();

}  // namespace kalvent::platform
