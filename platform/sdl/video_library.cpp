#include "platform/sdl/video_library.h"

#include <dlfcn.h>

namespace kalvent::platform {

namespace {

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

SdlVideoLibrary load() {
  SdlVideoLibrary api;
  void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return api;
  const bool complete = bind(library, "SDL_InitSubSystem", api.InitSubSystem) &&
                        bind(library, "SDL_QuitSubSystem", api.QuitSubSystem) &&
                        bind(library, "SDL_GetError", api.GetError) &&
                        bind(library, "SDL_GetDesktopDisplayMode", api.GetDesktopDisplayMode) &&
                        bind(library, "SDL_CreateWindow", api.CreateWindow) &&
                        bind(library, "SDL_DestroyWindow", api.DestroyWindow) &&
                        bind(library, "SDL_CreateRenderer", api.CreateRenderer) &&
                        bind(library, "SDL_DestroyRenderer", api.DestroyRenderer) &&
                        bind(library, "SDL_CreateTexture", api.CreateTexture) &&
                        bind(library, "SDL_DestroyTexture", api.DestroyTexture) &&
                        bind(library, "SDL_UpdateTexture", api.UpdateTexture) &&
                        bind(library, "SDL_RenderCopy", api.RenderCopy) &&
                        bind(library, "SDL_RenderPresent", api.RenderPresent) &&
                        bind(library, "SDL_PollEvent", api.PollEvent) &&
                        bind(library, "SDL_WaitEventTimeout", api.WaitEventTimeout) &&
                        bind(library, "SDL_StartTextInput", api.StartTextInput) &&
                        bind(library, "SDL_SetHint", api.SetHint);
  if (!complete) api.InitSubSystem = nullptr;
  return api;
}

}  // namespace

const SdlVideoLibrary* load_sdl_video() {
  static const SdlVideoLibrary api = load();
  return api.InitSubSystem != nullptr ? &api : nullptr;
}

}  // namespace kalvent::platform
