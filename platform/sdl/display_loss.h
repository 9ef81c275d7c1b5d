// A window's display that goes away (the X server ends, the link breaks)
// ends the program with a report, as a fatal error does.
#pragma once

namespace kalvent::platform {

// Once the window's display is open: Xlib's own answer to a lost display
// runs the program's exit handlers, which reach for the dead link again,
// and can then loop for good, deaf to SIGTERM. Does nothing without X.
void end_program_when_display_goes();

}  // namespace kalvent::platform
