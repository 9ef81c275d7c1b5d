#include "platform/sdl/window.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/fatal_error.h"
#include "platform/keys.h"
#include "platform/sdl/video_library.h"
#include "platform/sdl/window_keys.h"

namespace kalvent::platform {

namespace {

constexpr std::chrono::milliseconds kFrame{16};

[[noreturn]] void no_window(const SdlVideoLibrary* sdl) {
  const std::string_view why = sdl != nullptr ? sdl->GetError() : "SDL2 cannot be loaded";
  fail(ErrorCode::kDeviceError, why);
}

}  // namespace

int window_scale(int desktop_width, int desktop_height, int rows) {
  return std::max(1, std::min(desktop_width / kGraphicsWidth, desktop_height / rows));
}

SdlWindow::SdlWindow(const GraphicsScreen& screen, const std::string& title)
    : screen_(screen), sdl_(load_sdl_video()), rows_(screen.height()) {
  if (sdl_ == nullptr || sdl_->InitSubSystem(SDL_INIT_VIDEO) != 0) no_window(sdl_);
  SDL_DisplayMode desktop{};
  if (sdl_->GetDesktopDisplayMode(0, &desktop) == 0) {
    scale_ = window_scale(desktop.w, desktop.h, rows_);
  }
  window_ = sdl_->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kGraphicsWidth * scale_, rows_ * scale_, SDL_WINDOW_SHOWN);
  if (window_ != nullptr) renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ != nullptr) {
    texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   kGraphicsWidth * scale_, rows_ * scale_);
  }
  if (texture_ == nullptr) {
    const std::string why = sdl_->GetError();
    if (renderer_ != nullptr) sdl_->DestroyRenderer(renderer_);
    if (window_ != nullptr) sdl_->DestroyWindow(window_);
    sdl_->QuitSubSystem(SDL_INIT_VIDEO);
    fail(ErrorCode::kDeviceError, why);
  }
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
  // Each pixel becomes a whole block here rather than in the renderer,
  // whose stretching may round a block's edge differently.
  const int width = kGraphicsWidth * scale_;
  frame_.assign(static_cast<std::size_t>(width) * rows_ * scale_, kPalette[0]);
  // A screen of fewer rows than the window was opened for fills it from the top.
  const int rows = std::min(rows_, screen_.height());
  const auto pixels = screen_.pixels();
  for (int y = 0; y < rows * scale_; ++y) {
    const std::uint8_t* source =
        pixels.data() + static_cast<std::size_t>(y / scale_) * kGraphicsWidth;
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
        if (const int code = key_code_of_sdl_key(event.key.keysym.sym, event.key.keysym.mod)) {
          keys_.push_back(code);
        }
        break;
      case SDL_TEXTINPUT:
        if (const int code = key_code_of_text_input(event.text.text)) keys_.push_back(code);
        break;
      case SDL_QUIT:
        keys_.push_back(kKeyEsc);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) show(true);
        break;
      default:
        break;
    }
    any = sdl_->PollEvent(&event) != 0;
  }
}

std::string SdlWindow::read_nowait() {
  show();
  if (keys_.empty()) take_events(kFrame);
  if (keys_.empty()) return {};
  const int code = keys_.front();
  keys_.pop_front();
  return key_characters(code);
}

char SdlWindow::read_char() {
  if (scan_code_) return *std::exchange(scan_code_, std::nullopt);
  std::string characters;
  while (characters.empty()) characters = read_nowait();
  if (characters.size() > 1) scan_code_ = characters[1];
  return characters[0];
}

bool SdlWindow::key_pressed() {
  if (std::chrono::steady_clock::now() - shown_at_ >= kFrame) show();
  if (keys_.empty()) take_events(std::chrono::milliseconds{0});
  return !keys_.empty();
}

}  // namespace kalvent::platform
