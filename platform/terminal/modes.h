// The terminal modes the screen runs in.
#pragma once

#include <termios.h>

namespace kalvent::platform {

// Keys arrive one by one, unechoed and untranslated (Enter as 13, Ctrl-S and
// Ctrl-V as keys), while Ctrl-C still raises SIGINT: it ends the program as
// Ctrl-Break did.
termios raw_key_modes(const termios& original);

}  // namespace kalvent::platform
