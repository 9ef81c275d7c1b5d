// The entry: the SDL window as screen and keyboard, or no window for --png,
// --png-pixels and --svg.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "draw/draw_program.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/window.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/png/snapshot.h>
#include <kalvent/platform/timer.h>

namespace {

using namespace kalvent;

// The window is the keyboard while it is open; it closes here, in main,
// while SDL is still up, on every way out.
class WindowAsKeyboard {
 public:
  explicit WindowAsKeyboard(const std::string& title)
      : previous_(platform::machine().install(
            platform::open_graphics_window(platform::machine().graphics(), title))) {}
  ~WindowAsKeyboard() { platform::machine().install(std::move(previous_)); }
  WindowAsKeyboard(const WindowAsKeyboard&) = delete;
  WindowAsKeyboard& operator=(const WindowAsKeyboard&) = delete;

 private:
  std::unique_ptr<platform::Keyboard> previous_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options =
      draw::ParseOptions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (!options) return platform::kExitFatal;
  if (options->help) return platform::WriteHelp(draw::Texts());
  if (options->version) return platform::WriteVersion(draw::Texts());
  auto& machine = platform::machine();
  try {
    if (options->png || options->png_pixels || options->svg) {
      for (const auto& out : {options->png, options->png_pixels, options->svg}) {
        if (out) draw::RefuseFolder(*out);
      }
      draw::RefuseFolder(options->drawing);
      if (options->svg) draw::WriteSvgFile(options->drawing, *options->svg);
      if (!options->png && !options->png_pixels) return platform::kExitNormal;
      draw::DrawFile(options->drawing);
      if (options->png) platform::write_png_snapshot(machine.graphics(), *options->png);
      if (options->png_pixels) platform::write_png_pixels(machine.graphics(), *options->png_pixels);
      return platform::kExitNormal;
    }
    machine.install(std::make_unique<platform::SleepingTimer>());
    machine.graphics().set_mode(350);
    const WindowAsKeyboard window("kalvent-draw: " + options->drawing.filename().string());
    if (std::filesystem::is_directory(options->drawing)) {
      draw::BrowseFolder(options->drawing);
    } else {
      draw::ViewFile(options->drawing);
    }
  } catch (const platform::WindowClosed&) {
    // Closing the window ends the program, from the menu or a drawing.
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
