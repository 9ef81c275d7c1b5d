#include "platform/sdl/audio_library.h"

#include "platform/sdl/library_loader.h"

namespace kalvent::platform {

namespace {

// snd_lib_error_handler_t's shape, without ALSA's headers.
void discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// ALSA, which SDL opens by this name, writes its complaints (eight lines on
// a machine without a sound card) to standard error itself; they are not the
// program's words. Loaded here, it is the same library SDL then uses.
void quiet_alsa() {
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  int (*set_handler)(Handler) = nullptr;
  if (bind_sdl_function(alsa, "snd_lib_error_set_handler", set_handler)) {
    set_handler(discard_alsa_error);
  }
}

SdlAudioLibrary load() {
  SdlAudioLibrary api;
  void* library = open_sdl_library();
  if (library == nullptr) return api;
  quiet_alsa();
  bool complete = true;
#define KALVENT_SDL_BIND(name) \
  complete = complete && bind_sdl_function(library, "SDL_" #name, api.name);
  KALVENT_SDL_AUDIO_FUNCTIONS(KALVENT_SDL_BIND)
#undef KALVENT_SDL_BIND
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
