#include "platform/sdl/window.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/sdl/display_loss.h"
#include "platform/sdl/video_library.h"
#include "platform/sdl/window_keys.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/system_info.h>

namespace kalvent::platform {

namespace {

constexpr std::chrono::milliseconds kFrame{16};

[[noreturn]] void no_window(const SdlVideoLibrary* sdl) {
  const std::string_view why = sdl != nullptr ? sdl->GetError() : "SDL2 cannot be loaded";
  fail(ErrorCode::kDeviceError, why);
}

// The drivers SDL2 falls back to when it finds no window system: they show
// nothing, and the program would wait for keys that never come.
bool shows_nothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

int window_scale(int desktop_width, int desktop_height) {
  return std::max(1, std::min(desktop_width / kGraphicsWidth, desktop_height / kMonitorHeight));
}

SdlWindow::SdlWindow(const GraphicsScreen& screen, const std::string& title) : screen_(screen) {
  if (!display_named()) fail(ErrorCode::kNoDisplay);
  sdl_ = load_sdl_video();
  if (sdl_ == nullptr) no_window(sdl_);
  const bool driver_chosen = named("SDL_VIDEODRIVER");
  // With an X display alone, SDL2 would also try Wayland, whose library
  // complains on standard error when it finds none.
  if (!driver_chosen && !named("WAYLAND_DISPLAY")) sdl_->SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // SDL would turn SIGTERM and SIGINT into a quiet close (status 0); they
  // end the program by the signal, as they end every kalvent program.
  sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A display named but not reached is no display to show on either.
  if (sdl_->InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!driver_chosen) fail(ErrorCode::kNoDisplay);
    no_window(sdl_);
  }
  const char* driver = sdl_->GetCurrentVideoDriver();
  if (!driver_chosen && driver != nullptr && shows_nothing(driver)) {
    sdl_->QuitSubSystem(SDL_INIT_VIDEO);
    fail(ErrorCode::kNoDisplay);
  }
  SDL_DisplayMode desktop{};
  if (sdl_->GetDesktopDisplayMode(0, &desktop) == 0) scale_ = window_scale(desktop.w, desktop.h);
  const int width = kGraphicsWidth * scale_;
  window_ = sdl_->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height(), SDL_WINDOW_SHOWN);
  if (window_ != nullptr) renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ != nullptr) {
    texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   width, height());
  }
  if (texture_ == nullptr) {
    const std::string why = sdl_->GetError();
    if (renderer_ != nullptr) sdl_->DestroyRenderer(renderer_);
    if (window_ != nullptr) sdl_->DestroyWindow(window_);
    sdl_->QuitSubSystem(SDL_INIT_VIDEO);
    fail(ErrorCode::kDeviceError, why);
  }
  end_program_when_display_goes();
  sdl_->StartTextInput();
  show(true);
}

SdlWindow::~SdlWindow() {
  sdl_->DestroyTexture(texture_);
  sdl_->DestroyRenderer(renderer_);
  sdl_->DestroyWindow(window_);
  // SDL's video stays up for the rest of the process: shutting it down
  // unloads the X libraries and drops its D-Bus link, which lose memory
  // of their own, and a later window would only set it up again.
}

void SdlWindow::show(bool forced) {
  if (!forced && shown_version_ == screen_.version()) return;
  // Each pixel becomes a whole block across and the rows are repeated here
  // rather than in the renderer, whose stretching may round edges differently.
  const int width = kGraphicsWidth * scale_;
  const int rows = screen_.height();
  frame_.resize(static_cast<std::size_t>(width) * height());
  const auto pixels = screen_.pixels();
  for (int y = 0; y < height(); ++y) {
    const std::uint8_t* source =
        pixels.data() + static_cast<std::size_t>(monitor_row(y, height(), rows)) * kGraphicsWidth;
    Rgb* row = frame_.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) row[x] = kPalette[source[x / scale_] & 15];
  }
  sdl_->UpdateTexture(texture_, nullptr, frame_.data(), width * 3);
  sdl_->RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl_->RenderPresent(renderer_);
  shown_version_ = screen_.version();
  shown_at_ = std::chrono::steady_clock::now();
}

void SdlWindow::take_events(std::chrono::milliseconds wait) {
  SDL_Event event;
  bool any = wait.count() > 0 ? sdl_->WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0
                              : sdl_->PollEvent(&event) != 0;
  while (any) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (const int code = window_keys_.key_down(event.key.keysym.sym, event.key.keysym.mod)) {
          keys_.push_back(code);
        }
        break;
      case SDL_TEXTINPUT:
        if (const int code = window_keys_.text_input(event.text.text)) keys_.push_back(code);
        break;
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) show(true);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        break;
      default:
        break;
    }
    any = sdl_->PollEvent(&event) != 0;
  }
  // Keys pressed before the close count for nothing: the program ends.
  if (closed_) throw WindowClosed();
}

std::optional<int> SdlWindow::next_key(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (closed_) throw WindowClosed();
    show();
    if (keys_.empty()) {
      std::chrono::milliseconds wait = kFrame;
      if (timeout > kNoWait) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait = std::clamp(left, kNoWait, kFrame);
      }
      take_events(wait);
    }
    if (!keys_.empty()) {
      const int code = keys_.front();
      keys_.pop_front();
      return code;
    }
    if (timeout >= kNoWait && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

bool SdlWindow::key_waiting() {
  if (closed_) throw WindowClosed();
  if (std::chrono::steady_clock::now() - shown_at_ >= kFrame) show();
  if (keys_.empty()) take_events(std::chrono::milliseconds{0});
  return !keys_.empty();
}

std::unique_ptr<Keyboard> open_graphics_window(const GraphicsScreen& screen,
                                               const std::string& title) {
  return std::make_unique<SdlWindow>(screen, title);
}

}  // namespace kalvent::platform
