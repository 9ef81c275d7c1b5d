#include "platform/sdl/display_loss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

struct XDisplay;
using IoErrorHandler = int (*)(XDisplay*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

// Xlib must never get the link back: nothing is left to show or ask, so the
// process ends here, without the exit handlers.
int DisplayWentAway(XDisplay*) {
  const std::string line = program_name() + ": the display went away\n";
  write_all(STDERR_FILENO, line);
  ::_exit(kExitFatal);
}

}  // namespace

void end_program_when_display_goes() {
  // SDL loaded Xlib on its own; only a library already in the process is taken.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  if (set != nullptr) set(DisplayWentAway);
  ::dlclose(xlib);
}

}  // namespace kalvent::platform
