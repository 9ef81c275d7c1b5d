// SDL2's audio functions, loaded the first time a tone is played. A program
// that never sounds a tone (the batch mode) does not pay for loading SDL and
// the sound libraries behind it.
#pragma once

#include <SDL.h>

namespace kalvent::platform {

// The functions used, each named once: X(name) stands for SDL_name.
#define KALVENT_SDL_AUDIO_FUNCTIONS(X) \
  X(InitSubSystem)                     \
  X(QuitSubSystem)                     \
  X(OpenAudioDevice)                   \
  X(CloseAudioDevice)                  \
  X(PauseAudioDevice)                  \
  X(QueueAudio)                        \
  X(SetHint)                           \
  X(LogSetOutputFunction)

struct SdlAudioLibrary {
#define KALVENT_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
  KALVENT_SDL_AUDIO_FUNCTIONS(KALVENT_SDL_POINTER)
#undef KALVENT_SDL_POINTER
};

// The functions, or nullptr when SDL2 cannot be loaded. Loaded once; the
// library stays loaded for the rest of the process.
const SdlAudioLibrary* load_sdl_audio();

}  // namespace kalvent::platform
