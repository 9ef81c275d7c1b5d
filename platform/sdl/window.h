// The graphics screen in an SDL2 window, shown as the PC's 4:3 monitor
// showed it (monitor.h): 640 x 480 scaled by a whole factor to fit the
// desktop, each row the nearest screen row. The window's keys are the
// keyboard: the program installs it as the machine's keyboard, so the
// toolkit's key waits work unchanged and each wait shows the screen first.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/monitor.h"
#include "platform/sdl/window_keys.h"
#include <kalvent/platform/graphics/palette.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/graphics/window.h>
#include <kalvent/platform/keyboard.h>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kalvent::platform {

struct SdlVideoLibrary;

// The largest whole factor at which the 640 x 480 picture fits the desktop
// (at least 1).
int window_scale(int desktop_width, int desktop_height);

class SdlWindow : public Keyboard {
 public:
  // A fatal "No display" when no window system is named or SDL2 finds none
  // (it would fall back to drawing off the screen); a fatal "Device error"
  // when SDL2 is missing or the window cannot be made.
  SdlWindow(const GraphicsScreen& screen, const std::string& title);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  int scale() const { return scale_; }
  int height() const { return kMonitorHeight * scale_; }

 private:
  // Shows the screen when it changed, then waits for a key: a look waits up
  // to a frame.
  std::optional<int> next_key(std::chrono::milliseconds timeout) override;
  // Never waits; shows the screen when a frame is due, so an animation shows.
  bool key_waiting() override;
  void show(bool forced = false);
  void take_events(std::chrono::milliseconds wait);

  const GraphicsScreen& screen_;
  const SdlVideoLibrary* sdl_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int scale_ = 1;
  bool closed_ = false;
  std::optional<std::uint64_t> shown_version_;
  std::chrono::steady_clock::time_point shown_at_{};
  std::vector<Rgb> frame_;
  WindowKeys window_keys_;
  std::deque<int> keys_;
};

}  // namespace kalvent::platform
