// SDL2's audio functions, loaded the first time a tone is played. A program
// that never sounds a tone (the batch mode) does not pay for loading SDL and
// the sound libraries behind it.
#pragma once

#include <SDL.h>

namespace kalvent::platform {

struct SdlAudioLibrary {
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_QueueAudio) QueueAudio = nullptr;
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction = nullptr;
};

// The functions, or nullptr when SDL2 cannot be loaded. Loaded once; the
// library stays loaded for the rest of the process.
const SdlAudioLibrary* load_sdl_audio();

}  // namespace kalvent::platform
