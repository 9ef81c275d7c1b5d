// SDL2's video and event functions, loaded when the first window opens, so
// that programs without a window (the cleaner) never load SDL for it.
#pragma once

#include <SDL.h>

namespace kalvent::platform {

// The functions used, each named once: X(name) stands for SDL_name.
#define KALVENT_SDL_VIDEO_FUNCTIONS(X) \
  X(InitSubSystem)                     \
  X(QuitSubSystem)                     \
  X(GetCurrentVideoDriver)             \
  X(GetError)                          \
  X(GetDesktopDisplayMode)             \
  X(CreateWindow)                      \
  X(DestroyWindow)                     \
  X(CreateRenderer)                    \
  X(DestroyRenderer)                   \
  X(CreateTexture)                     \
  X(DestroyTexture)                    \
  X(UpdateTexture)                     \
  X(RenderCopy)                        \
  X(RenderPresent)                     \
  X(PollEvent)                         \
  X(WaitEventTimeout)                  \
  X(StartTextInput)                    \
  X(SetHint)

struct SdlVideoLibrary {
#define KALVENT_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
  KALVENT_SDL_VIDEO_FUNCTIONS(KALVENT_SDL_POINTER)
#undef KALVENT_SDL_POINTER
};

// The functions, or nullptr when SDL2 cannot be loaded. Loaded once; the
// library stays loaded for the rest of the process.
const SdlVideoLibrary* load_sdl_video();

}  // namespace kalvent::platform
