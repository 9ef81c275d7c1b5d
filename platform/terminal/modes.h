// The terminal modes the screen runs in.
#pragma once

#include <termios.h>

namespace kalvent::platform {

// Keys arrive one by one, unechoed and untranslated (Enter as 13, Ctrl-S and
// Ctrl-V as keys), while Ctrl-C still raises SIGINT: it ends the program as
// Ctrl-Break did.
termios raw_key_modes(const termios& original);

// The same for a key read while another program has the terminal, except
// that Ctrl-C and Ctrl-Z are keys as well: no picture of ours stands that a
// signal could restore or draw again.
termios handed_over_key_modes(const termios& original);

}  // namespace kalvent::platform
