#include "platform/sdl/audio_library.h"

#include <dlfcn.h>

namespace kalvent::platform {

namespace {

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

SdlAudioLibrary load() {
  SdlAudioLibrary api;
  void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return api;
  const bool complete = bind(library, "SDL_InitSubSystem", api.InitSubSystem) &&
                        bind(library, "SDL_QuitSubSystem", api.QuitSubSystem) &&
                        bind(library, "SDL_OpenAudioDevice", api.OpenAudioDevice) &&
                        bind(library, "SDL_CloseAudioDevice", api.CloseAudioDevice) &&
                        bind(library, "SDL_PauseAudioDevice", api.PauseAudioDevice) &&
                        bind(library, "SDL_QueueAudio", api.QueueAudio) &&
                        bind(library, "SDL_SetHint", api.SetHint) &&
                        bind(library, "SDL_LogSetOutputFunction", api.LogSetOutputFunction);
  if (!complete) api.InitSubSystem = nullptr;
  return api;
}

}  // namespace

const SdlAudioLibrary* load_sdl_audio() {
  static const SdlAudioLibrary api = load();
  return api.InitSubSystem != nullptr ? &api : nullptr;
}

}  // namespace kalvent::platform
