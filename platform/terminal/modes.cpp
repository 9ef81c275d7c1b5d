/*
 * Derives both key modes from a copy of the original, so settings not named here carry over.
 */
#include "platform/terminal/modes.h"

namespace kalvent::platform {

termios raw_key_modes(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  // A read returns as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

termios handed_over_key_modes(const termios& original) {
  termios keys = raw_key_modes(original);
  keys.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  return keys;
}

}  // namespace kalvent::platform
