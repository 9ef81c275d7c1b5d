#include "platform/sdl/video_library.h"

#include "platform/sdl/library_loader.h"

namespace kalvent::platform {

namespace {

SdlVideoLibrary load() {
  SdlVideoLibrary api;
  void* library = open_sdl_library();
  if (library == nullptr) return api;
  const bool complete =
      bind_sdl_function(library, "SDL_InitSubSystem", api.InitSubSystem) &&
      bind_sdl_function(library, "SDL_QuitSubSystem", api.QuitSubSystem) &&
      bind_sdl_function(library, "SDL_GetCurrentVideoDriver", api.GetCurrentVideoDriver) &&
      bind_sdl_function(library, "SDL_GetError", api.GetError) &&
      bind_sdl_function(library, "SDL_GetDesktopDisplayMode", api.GetDesktopDisplayMode) &&
      bind_sdl_function(library, "SDL_CreateWindow", api.CreateWindow) &&
      bind_sdl_function(library, "SDL_DestroyWindow", api.DestroyWindow) &&
      bind_sdl_function(library, "SDL_CreateRenderer", api.CreateRenderer) &&
      bind_sdl_function(library, "SDL_DestroyRenderer", api.DestroyRenderer) &&
      bind_sdl_function(library, "SDL_CreateTexture", api.CreateTexture) &&
      bind_sdl_function(library, "SDL_DestroyTexture", api.DestroyTexture) &&
      bind_sdl_function(library, "SDL_UpdateTexture", api.UpdateTexture) &&
      bind_sdl_function(library, "SDL_RenderCopy", api.RenderCopy) &&
      bind_sdl_function(library, "SDL_RenderPresent", api.RenderPresent) &&
      bind_sdl_function(library, "SDL_PollEvent", api.PollEvent) &&
      bind_sdl_function(library, "SDL_WaitEventTimeout", api.WaitEventTimeout) &&
      bind_sdl_function(library, "SDL_StartTextInput", api.StartTextInput) &&
      bind_sdl_function(library, "SDL_SetHint", api.SetHint);
  if (!complete) api.InitSubSystem = nullptr;
  return api;
}

}  // namespace

const SdlVideoLibrary* load_sdl_video() {
  static const SdlVideoLibrary api = load();
  return api.InitSubSystem != nullptr ? &api : nullptr;
}

}  // namespace kalvent::platform
