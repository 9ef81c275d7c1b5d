// The PC speaker.
#pragma once

#include <kalvent/platform/api.h>

namespace kalvent::platform {

// The key tone: the toolkit's routines sound it for a key they refuse, the
// keyboard for a typed character the code page lacks.
inline constexpr double kKeyToneHz = 300;
inline constexpr double kKeyToneTicks = 0.2;

inline constexpr double kTicksPerSecond = 18.2;

class KALVENT_API Speaker {
 public:
  virtual ~Speaker() = default;
  // A tone lasts its time whether or not it can be heard.
  virtual void tone(double frequency_hz, double ticks) = 0;
};

}  // namespace kalvent::platform
