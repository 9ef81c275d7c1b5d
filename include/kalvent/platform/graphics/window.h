// The graphics screen in a window of the desktop, shown as the PC's 4:3
// monitor showed it. The window is a keyboard: a program installs it as the
// machine's keyboard, so the toolkit's key waits work unchanged and each
// wait shows the screen first.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include <kalvent/platform/api.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/keyboard.h>

namespace kalvent::platform {

// What a key read throws once the window has been closed (from the window
// manager; SIGINT and SIGTERM may come as the same): the program ends,
// wherever it waited.
class KALVENT_API WindowClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "the window was closed"; }
};

// A fatal "No display" when no window system is named or none is found; a
// fatal "Device error" when SDL2 is missing or the window cannot be made.
KALVENT_API std::unique_ptr<Keyboard> open_graphics_window(const GraphicsScreen& screen,
                                                           const std::string& title);

}  // namespace kalvent::platform
