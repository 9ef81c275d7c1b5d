// The graphics screen in an SDL2 window, scaled by a whole factor to fit the
// desktop, with the window's keys as the keyboard: the program installs it
// as the machine's keyboard, so the toolkit's key waits work unchanged and
// each wait shows the screen first.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/graphics_screen.h"
#include "platform/graphics/palette.h"
#include "platform/keyboard.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kalvent::platform {

struct SdlVideoLibrary;

// The largest whole factor at which a 640 x `rows` picture fits the desktop
// (at least 1).
int window_scale(int desktop_width, int desktop_height, int rows);

class SdlWindow : public Keyboard {
 public:
  // A fatal "Device error" when SDL2 or a display is missing.
  SdlWindow(const GraphicsScreen& screen, const std::string& title);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows the screen when it changed, then waits up to a frame for a key.
  // Closing the window is an Esc.
  std::string read_nowait() override;
  char read_char() override;
  // Never waits; shows the screen when a frame is due, so an animation shows.
  bool key_pressed() override;

  int scale() const { return scale_; }

 private:
  void show(bool forced = false);
  void take_events(std::chrono::milliseconds wait);

  const GraphicsScreen& screen_;
  const SdlVideoLibrary* sdl_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int scale_ = 1;
  int rows_ = 0;
  std::optional<std::uint64_t> shown_version_;
  std::chrono::steady_clock::time_point shown_at_{};
  std::vector<Rgb> frame_;
  std::deque<int> keys_;
  std::optional<char> scan_code_;  // second half of an extended key read by read_char
};

}  // namespace kalvent::platform
