// Shows the text screen's memory somewhere (a terminal, or nowhere in tests).
#pragma once

namespace kalvent::platform {

class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen now, changed cells only.
  virtual void refresh() = 0;
  // Restores whatever the display changed (terminal modes, colours). Safe to call twice.
  virtual void restore() = 0;
};

}  // namespace kalvent::platform
