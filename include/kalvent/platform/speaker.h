// The PC speaker.
#pragma once

namespace kalvent::platform {

inline constexpr double kTicksPerSecond = 18.2;

class Speaker {
 public:
  virtual ~Speaker() = default;
  // A tone lasts its time whether or not it can be heard.
  virtual void tone(double frequency_hz, double ticks) = 0;
};

}  // namespace kalvent::platform
