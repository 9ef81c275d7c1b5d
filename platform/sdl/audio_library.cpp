/*
 * Fills a table of SDL audio functions from the library opened at run time. The table counts as
 * usable only when complete, and a null InitSubSystem is the mark that it is not.
 */
#include "platform/sdl/audio_library.h"

#include "platform/sdl/library_loader.h"

namespace kalvent::platform {

namespace {

SdlAudioLibrary load() {
  SdlAudioLibrary api;
  void* library = open_sdl_library();
  if (library == nullptr) return api;
  const bool complete =
      bind_sdl_function(library, "SDL_InitSubSystem", api.InitSubSystem) &&
      bind_sdl_function(library, "SDL_QuitSubSystem", api.QuitSubSystem) &&
      bind_sdl_function(library, "SDL_OpenAudioDevice", api.OpenAudioDevice) &&
      bind_sdl_function(library, "SDL_CloseAudioDevice", api.CloseAudioDevice) &&
      bind_sdl_function(library, "SDL_PauseAudioDevice", api.PauseAudioDevice) &&
      bind_sdl_function(library, "SDL_QueueAudio", api.QueueAudio) &&
      bind_sdl_function(library, "SDL_SetHint", api.SetHint) &&
      bind_sdl_function(library, "SDL_LogSetOutputFunction", api.LogSetOutputFunction);
  // Binding stops at the first missing name and leaves later pointers null, so the whole table is
  // refused.
  if (!complete) api.InitSubSystem = nullptr;
  return api;
}

}  // namespace

const SdlAudioLibrary* load_sdl_audio() {
  // A failed load is kept as well; later calls do not try again.
  static const SdlAudioLibrary api = load();
  return api.InitSubSystem != nullptr ? &api : nullptr;
}

}  // namespace kalvent::platform
