// SDL2's video and event functions, loaded when the first window opens, so
// that programs without a window (the cleaner) never load SDL for it.
#pragma once

#include <SDL.h>

namespace kalvent::platform {

struct SdlVideoLibrary {
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_GetDesktopDisplayMode) GetDesktopDisplayMode = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
  decltype(&SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
  decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&SDL_StartTextInput) StartTextInput = nullptr;
  decltype(&SDL_SetHint) SetHint = nullptr;
};

// The functions, or nullptr when SDL2 cannot be loaded. Loaded once; the
// library stays loaded for the rest of the process.
const SdlVideoLibrary* load_sdl_video();

}  // namespace kalvent::platform
