/*
 * Binds SDL's video and event functions once at run time and offers the table only when each one
 * was found.
 */
#include "platform/sdl/video_library.h"

#include "platform/sdl/library_loader.h"

namespace kalvent::platform {

namespace {

SdlVideoLibrary load() {
  SdlVideoLibrary api;
  void* library = open_sdl_library();
  if (library == nullptr) return api;
  bool complete = true;
// After the first failure the && skips the remaining lookups, and their pointers stay null.
#define KALVENT_SDL_BIND(name) \
  complete = complete && bind_sdl_function(library, "SDL_" #name, api.name);
  KALVENT_SDL_VIDEO_FUNCTIONS(KALVENT_SDL_BIND)
#undef KALVENT_SDL_BIND
  if (!complete) api.InitSubSystem = nullptr;
  return api;
}

}  // namespace

const SdlVideoLibrary* load_sdl_video() {
  static const SdlVideoLibrary api = load();
  return api.InitSubSystem != nullptr ? &api : nullptr;
}

}  // namespace kalvent::platform
