// Loading SDL2 at run time: the library is opened when a service first needs
// it, and each service binds the functions it uses.
#pragma once

#include <dlfcn.h>

namespace kalvent::platform {

// The SDL2 library, or nullptr when it cannot be loaded. It stays loaded for
// the rest of the process.
inline void* open_sdl_library() { return ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL); }

// Points `function` at the library's function of that name; false when the
// library lacks it.
template <typename Function>
bool bind_sdl_function(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace kalvent::platform
