// Short waits that pace a routine (an animation's steps). Tests install a
// timer that only counts, so no test waits.
#pragma once

#include <chrono>
#include <thread>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

class KALVENT_API Timer {
 public:
  virtual ~Timer() = default;
  virtual void pause(std::chrono::microseconds time) = 0;
};

class KALVENT_API SleepingTimer : public Timer {
 public:
  void pause(std::chrono::microseconds time) override { std::this_thread::sleep_for(time); }
};

}  // namespace kalvent::platform
