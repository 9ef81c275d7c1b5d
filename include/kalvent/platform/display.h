// Shows the text screen's memory somewhere (a terminal, or nowhere in tests).
#pragma once

#include <kalvent/platform/api.h>

namespace kalvent::platform {

class KALVENT_API Display {
 public:
  virtual ~Display() = default;
  // Shows the screen now, changed cells only.
  virtual void refresh() = 0;
  // Restores whatever the display changed (terminal modes, colours). Safe to call twice.
  virtual void restore() = 0;
  // Hands the terminal to another program (a command run through the shell) and takes it back.
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace kalvent::platform
